// SPDX-License-Identifier: MIT
// Writes a small DPG clip made in code, for trying the player by hand and
// for the screenshots: makeclip OUT.dpg [WIDTH HEIGHT FRAMES [mp2|ogg]]
#include <QString>
#include <cstdio>

#include "clipfixtures.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s OUT.dpg [WIDTH HEIGHT FRAMES [mp2|ogg]]\n", argv[0]);
    return 2;
  }
  const int w = argc > 2 ? std::atoi(argv[2]) : 256;
  const int h = argc > 3 ? std::atoi(argv[3]) : 192;
  const int frames = argc > 4 ? std::atoi(argv[4]) : 96;
  const int kind = argc > 5 && QString::fromLatin1(argv[5]) == QLatin1String("ogg") ? 3 : 0;
  clipfixtures::WriteFile(QString::fromLocal8Bit(argv[1]), clipfixtures::MakeClip(w, h, frames, kind));
  return 0;
}
