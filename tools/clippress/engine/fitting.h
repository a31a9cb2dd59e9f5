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

// How a decoded picture is turned for showing: a quarter turn or a half turn,
// maybe mirrored. Pixel (x, y) of the decoded picture lands at
// (a*x + c*y, b*x + d*y), moved back into the picture; every entry is -1, 0
// or 1, as in a display matrix whose angle is a multiple of 90 degrees.
struct Orientation {
  int a = 1, b = 0, c = 0, d = 1;
  // Width and height trade places.
  bool transposes() const { return a == 0; }
  bool isIdentity() const { return a == 1 && b == 0 && c == 0 && d == 1; }
};

// The orientation a display matrix (FFmpeg's, nine 32-bit words, as the
// stream's side data gives it) asks for; the identity for none. An angle that
// is no multiple of 90 degrees is taken as the nearest one.
Orientation OrientationOfDisplayMatrix(const int32_t* matrix);

// Where the picture goes: the source rectangle taken and the screen
// rectangle it is scaled into. Every value is even, as 4:2:0 chroma needs.
struct FitPlan {
  int cropLeft = 0, cropTop = 0, cropWidth = 0, cropHeight = 0;
  int x = 0, y = 0, width = 0, height = 0;
};

// sampleAspect 0/1 or 0/0 counts as square pixels. The source's size and
// aspect are those of the picture as shown (after its orientation).
FitPlan PlanFit(int sourceWidth, int sourceHeight, AVRational sampleAspect, FitMode mode);

// Scales decoded frames into new 256x192 YUV 4:2:0 frames as the plan says,
// turned as the orientation says, with black (Y 16, Cb Cr 128) around the
// picture. Keeps its scaler for frames of the same size and format. The
// picture is turned after scaling, where it is small.
class FrameFitter {
 public:
  explicit FrameFitter(FitMode mode, Orientation orientation = {}) : mode_(mode), orientation_(orientation) {}
  ~FrameFitter();
  FrameFitter(const FrameFitter&) = delete;
  FrameFitter& operator=(const FrameFitter&) = delete;

  // A new frame (the caller frees it), or nullptr when the scaler refuses
  // the source's format or memory runs out.
  AVFrame* fit(const AVFrame* source);

 private:
  FitMode mode_;
  Orientation orientation_;
  SwsContext* scaler_ = nullptr;
  FitPlan plan_;        // in the shown picture's coordinates
  FitPlan sourcePlan_;  // the same in the decoded picture's: its crop, and the size scaled to before turning
  int sourceWidth_ = 0, sourceHeight_ = 0, sourceFormat_ = -1;
};

// A 256x192 YUV 4:2:0 frame as a 24-bit picture (BT.601, limited range).
Picture FrameToPicture(const AVFrame* frame);
