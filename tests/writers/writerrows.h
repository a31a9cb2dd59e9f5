// SPDX-License-Identifier: MIT
#pragma once
// One row per tool output that is written through AtomicFile: how to make
// its inputs and how to run the writer, as the tool's engine does.
#include <QByteArray>
#include <QImage>
#include <QString>
#include <functional>
#include <ostream>
#include <vector>

#include "common/messages.h"

struct WriterRow {
  const char* name;
  // Makes the inputs in dir (an empty folder) and returns the output's path.
  std::function<QString(const QString& dir)> prepare;
  // Runs the writer; true when it reports the output written in full.
  std::function<bool(const QString& dir, const QString& output, Messenger& messenger)> run;
};

// Test failures name the row.
inline void PrintTo(const WriterRow& row, std::ostream* out) { *out << row.name; }

std::vector<WriterRow> WallforgeRows();
std::vector<WriterRow> ThumbsmithRows();
std::vector<WriterRow> PictpressRows();
std::vector<WriterRow> DriverstampRows();
std::vector<WriterRow> ClippressRows();

// A small PNG picture of stripes at path (folders made as needed).
inline void WriteStripedPng(const QString& path, int width, int height, int seed) {
  QImage image(width, height, QImage::Format_RGB888);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      image.setPixel(x, y, qRgb((x * 7 + seed) & 255, (y * 5) & 255, (x + y + seed) & 255));
  image.save(path, "PNG");
}
