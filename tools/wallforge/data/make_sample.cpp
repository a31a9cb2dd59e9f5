// SPDX-License-Identifier: MIT
// Makes sample.png, the picture the preview of wallforge starts with: a
// 256x192 landscape at dusk drawn from numbers (photogen.h), so that it
// belongs to this project and carries its licence. Run once; the output is
// committed.
//   make_wallforge_sample FILE
#include <QImage>
#include <cstdio>

#include "photogen.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_wallforge_sample FILE\n");
    return 2;
  }
  constexpr int kWidth = 256, kHeight = 192;
  constexpr uint32_t kSeed = 7;
  if (!MakePhoto(kWidth, kHeight, kDusk, kSeed).save(QString::fromLocal8Bit(argv[1]), "PNG")) {
    std::fprintf(stderr, "can not write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
