// SPDX-License-Identifier: MIT
#pragma once
// Bringing a source frame of any size and pixel aspect into the 256x192
// screen: letterboxed (the whole picture, black bars fill the rest) or cropped
// (the middle of the picture fills the screen). The console's pixels are
// square.
#include "common/picture.h"
#include "settings.h"

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/rational.h>
}

struct SwsContext;

// Where the picture goes: the source rectangle taken and the screen
// rectangle it is scaled into. Every value is even, as 4:2:0 chroma needs.
struct FitPlan {
  int cropLeft = 0, cropTop = 0, cropWidth = 0, cropHeight = 0;
  int x = 0, y = 0, width = 0, height = 0;
};

// sampleAspect 0/1 or 0/0 counts as square pixels.
FitPlan PlanFit(int sourceWidth, int sourceHeight, AVRational sampleAspect, FitMode mode);

// Scales decoded frames into new 256x192 YUV 4:2:0 frames as the plan says,
// with black (Y 16, Cb Cr 128) around the picture. Keeps its scaler for
// frames of the same size and format.
class FrameFitter {
 public:
  explicit FrameFitter(FitMode mode) : mode_(mode) {}
  ~FrameFitter();
  FrameFitter(const FrameFitter&) = delete;
  FrameFitter& operator=(const FrameFitter&) = delete;

  // A new frame (the caller frees it), or nullptr when the scaler refuses
  // the source's format or memory runs out.
  AVFrame* fit(const AVFrame* source);

 private:
  FitMode mode_;
  SwsContext* scaler_ = nullptr;
  FitPlan plan_;
  int sourceWidth_ = 0, sourceHeight_ = 0, sourceFormat_ = -1;
};

// A 256x192 YUV 4:2:0 frame as a 24-bit picture (BT.601, limited range).
Picture FrameToPicture(const AVFrame* frame);
