// SPDX-License-Identifier: MIT
#pragma once
// Every frame of a DPG file decoded from its start, as playback shows it: the
// reference that frames reached by seeking are compared with.
#include <gtest/gtest.h>

#include <QString>
#include <vector>

#include "common/messages.h"
#include "common/pictures.h"
#include "dpg.h"
#include "dssupport.h"
#include "playmath.h"

inline std::vector<Picture> DecodeFromStart(const QString& path) {
  TDpgHeader header;
  int64_t size = 0;
  ReadDpgHeader(path, header, size);
  RecordingMessenger messenger;
  TDSSupport video(messenger);
  QString error;
  EXPECT_TRUE(video.OpenVideo({path, header.MovieDataStart, header.MovieDataSize}, 0, 0, header.FramePerSec, &error))
      << error.toStdString();
  std::vector<Picture> frames;
  for (;;) {
    Picture frame = MakeBlankBitmap(video.width(), video.height());
    if (!video.GetFrame(frame, false)) break;
    ExpandPixelBits(frame, header.PixelFormat);
    frames.push_back(std::move(frame));
  }
  return frames;
}
