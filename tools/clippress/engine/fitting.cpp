// SPDX-License-Identifier: MIT
#include "fitting.h"

#include <algorithm>
#include <cmath>
#include <cstring>

extern "C" {
#include <libavutil/display.h>
#include <libswscale/swscale.h>
}

#include "dpgfile.h"

namespace {
// Fits decoded frames of any size and pixel shape onto the 256x192 screen. PlanFit works purely in
// the coordinates of the picture as shown; DecodedPlan carries its crop back to the decoded
// picture through Turn, so cropping and scaling run before any turning. FrameFitter::fit computes
// both plans and the scaler when the frame size or format changes, then for each frame crops,
// scales, turns if needed and copies the result onto black. Sizes and positions on the screen stay
// even throughout, so halving them for the chroma planes is exact.
constexpr uint8_t kBlackLuma = 16;
constexpr uint8_t kBlackChroma = 128;

// Display matrix entries are 16.16 fixed point.
constexpr int32_t kMatrixHalf = 1 << 15;

// Rounds to the nearest even number: 143.0 gives lround(71.5) = 72, so 144. The limit must be at
// least 2, since std::clamp is undefined when its bounds cross, and even, or the result could be
// odd.
int EvenAtMost(double value, int limit) { return std::clamp(int(std::lround(value / 2)) * 2, 2, limit); }
// Centres with an even offset by rounding down: a remainder of 46 gives 23, then 22, so the far
// side gets the 2 extra.
int EvenHalf(int value) { return (value / 2) & ~1; }
// How much of a side of size pixels a crop takes: an even count, or the
// whole side when it is a single pixel.
int CropSpan(double wanted, int size) { return size < 2 ? size : EvenAtMost(wanted, size & ~1); }

// Entries from half of 1.0 upwards count as 1. A 45 degree turn has four entries near 0.71, all of
// which round to 1 or -1, so IsQuarterTurnOrMirror then rejects it.
int RoundedSign(int32_t entry) { return entry >= kMatrixHalf ? 1 : entry <= -kMatrixHalf ? -1 : 0; }

// Exactly one nonzero entry in each row, and rows at right angles: this is what lets Turn map
// pixels one to one and invert by transposing.
bool IsQuarterTurnOrMirror(const Orientation& o) {
  return std::abs(o.a) + std::abs(o.b) == 1 && std::abs(o.c) + std::abs(o.d) == 1 && o.a * o.c + o.b * o.d == 0;
}

// Where pixel (x, y) of a width x height picture lands when turned, and back.
struct Turn {
  Turn(Orientation o, int width, int height)
      : o(o),
        offX(-(std::min(0, o.a) * (width - 1) + std::min(0, o.c) * (height - 1))),
        offY(-(std::min(0, o.b) * (width - 1) + std::min(0, o.d) * (height - 1))) {}
  int shownX(int x, int y) const { return o.a * x + o.c * y + offX; }
  int shownY(int x, int y) const { return o.b * x + o.d * y + offY; }
  // The turn is orthogonal, so its inverse is its transpose.
  int decodedX(int x, int y) const { return o.a * (x - offX) + o.b * (y - offY); }
  int decodedY(int x, int y) const { return o.c * (x - offX) + o.d * (y - offY); }

  Orientation o;
  int offX, offY;
};

// Expects one byte per sample. Width and height are those of the source plane; the target must
// have them swapped when the orientation transposes.
void TurnPlane(const uint8_t* from, int fromStride, int width, int height, uint8_t* to, int toStride, Orientation o) {
  const Turn turn(o, width, height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) to[turn.shownY(x, y) * toStride + turn.shownX(x, y)] = from[y * fromStride + x];
}

// The width of a source pixel relative to its height.
double PixelAspect(AVRational sampleAspect) {
  return sampleAspect.num > 0 && sampleAspect.den > 0 ? av_q2d(sampleAspect) : 1.0;
}

AVFrame* NewYuvFrame(int width, int height) {
  AVFrame* f = av_frame_alloc();
  if (!f) return nullptr;
  f->format = AV_PIX_FMT_YUV420P;
  f->width = width;
  f->height = height;
  // av_frame_free also sets f to null, so a failed allocation returns nullptr.
  if (av_frame_get_buffer(f, 0) < 0) av_frame_free(&f);
  return f;
}

void FillBlack(AVFrame* f) {
  for (int row = 0; row < f->height; ++row)
    std::memset(f->data[0] + row * f->linesize[0], kBlackLuma, size_t(f->width));
  for (int plane = 1; plane < 3; ++plane)
    for (int row = 0; row < f->height / 2; ++row)
      std::memset(f->data[plane] + row * f->linesize[plane], kBlackChroma, size_t(f->width / 2));
}
}  // namespace

Orientation OrientationOfDisplayMatrix(const int32_t* matrix) {
  if (!matrix) return {};
  // Indices 0, 1, 3 and 4 are the 2x2 turning part of the 3x3 matrix; the others hold translation
  // and projection.
  Orientation o{RoundedSign(matrix[0]), RoundedSign(matrix[1]), RoundedSign(matrix[3]), RoundedSign(matrix[4])};
  if (IsQuarterTurnOrMirror(o)) return o;
  const double angle = av_display_rotation_get(matrix);
  // The angle is NaN when the matrix is singular; the picture is then shown unturned.
  if (std::isnan(angle)) return {};
  int32_t nearest[9];
  av_display_rotation_set(nearest, std::round(angle / 90) * 90);
  return {RoundedSign(nearest[0]), RoundedSign(nearest[1]), RoundedSign(nearest[3]), RoundedSign(nearest[4])};
}

FitPlan PlanFit(int sourceWidth, int sourceHeight, AVRational sampleAspect, FitMode mode) {
  const double screenAspect = double(kDpgWidth) / kDpgHeight;
  const double pixelAspect = PixelAspect(sampleAspect);
  const double aspect = sourceWidth * pixelAspect / sourceHeight;
  // Starts with the whole source on the whole screen; the branches below shrink one side at most.
  FitPlan p{0, 0, sourceWidth, sourceHeight, 0, 0, kDpgWidth, kDpgHeight};
  if (mode == FitMode::Letterbox) {
    // A 1920x1080 source with square pixels has aspect 1.78, so its height becomes 256 / 1.78 =
    // 144 and y becomes 24.
    if (aspect > screenAspect)
      p.height = EvenAtMost(kDpgWidth / aspect, kDpgHeight);
    else
      p.width = EvenAtMost(kDpgHeight * aspect, kDpgWidth);
    p.x = EvenHalf(kDpgWidth - p.width);
    p.y = EvenHalf(kDpgHeight - p.height);
  } else if (aspect > screenAspect) {
    // Dividing by the pixel aspect turns a shown width into source pixels. For 1920x1080 with
    // square pixels this takes 1440 columns, starting at 240.
    p.cropWidth = CropSpan(sourceHeight * screenAspect / pixelAspect, sourceWidth);
    p.cropLeft = EvenHalf(sourceWidth - p.cropWidth);
  } else {
    p.cropHeight = CropSpan(sourceWidth * pixelAspect / screenAspect, sourceHeight);
    p.cropTop = EvenHalf(sourceHeight - p.cropHeight);
  }
  return p;
}

FrameFitter::~FrameFitter() { sws_freeContext(scaler_); }

namespace {
// The plan in the decoded picture's coordinates: the crop turned back, and
// the size to scale to before turning.
FitPlan DecodedPlan(const FitPlan& shown, Orientation o, int decodedWidth, int decodedHeight) {
  const Turn turn(o, decodedWidth, decodedHeight);
  // The corners are inclusive, hence the -1 here and the +1 below. A turn may swap which corner
  // comes first, so min and abs rebuild the rectangle. With a=0, b=1, c=-1, d=0 and a 1920x1080
  // decoded frame, a shown crop of 1080x810 at (0, 554) becomes 810x1080 at (554, 0).
  const int right = shown.cropLeft + shown.cropWidth - 1, bottom = shown.cropTop + shown.cropHeight - 1;
  const int x0 = turn.decodedX(shown.cropLeft, shown.cropTop), y0 = turn.decodedY(shown.cropLeft, shown.cropTop);
  const int x1 = turn.decodedX(right, bottom), y1 = turn.decodedY(right, bottom);
  FitPlan p = shown;
  p.cropLeft = std::min(x0, x1);
  p.cropTop = std::min(y0, y1);
  p.cropWidth = std::abs(x1 - x0) + 1;
  p.cropHeight = std::abs(y1 - y0) + 1;
  if (o.transposes()) std::swap(p.width, p.height);
  return p;
}
}  // namespace

AVFrame* FrameFitter::fit(const AVFrame* source) {
  if (source->width != sourceWidth_ || source->height != sourceHeight_ || source->format != sourceFormat_) {
    sourceWidth_ = source->width;
    sourceHeight_ = source->height;
    sourceFormat_ = source->format;
    const bool turned = orientation_.transposes();
    AVRational aspect = source->sample_aspect_ratio;
    // A quarter turn lays each pixel on its side, so 16:15 becomes 15:16.
    if (turned && aspect.num > 0 && aspect.den > 0) aspect = av_inv_q(aspect);
    plan_ = turned ? PlanFit(source->height, source->width, aspect, mode_)
                   : PlanFit(source->width, source->height, aspect, mode_);
    sourcePlan_ = DecodedPlan(plan_, orientation_, source->width, source->height);
    sws_freeContext(scaler_);
    scaler_ =
        sws_getContext(sourcePlan_.cropWidth, sourcePlan_.cropHeight, AVPixelFormat(source->format), sourcePlan_.width,
                       sourcePlan_.height, AV_PIX_FMT_YUV420P, SWS_BICUBIC, nullptr, nullptr, nullptr);
  }
  // A refused format leaves the scaler null, so later frames of the same size and format fail here
  // too, without another attempt.
  if (!scaler_) return nullptr;
  // The clone shares the pixel data but has its own pointers and size, so cropping it leaves the
  // caller's frame unchanged.
  AVFrame* cropped = av_frame_clone(source);
  AVFrame* scaled = NewYuvFrame(sourcePlan_.width, sourcePlan_.height);
  AVFrame* turned = orientation_.isIdentity() ? nullptr : NewYuvFrame(plan_.width, plan_.height);
  AVFrame* out = NewYuvFrame(kDpgWidth, kDpgHeight);
  bool ok = cropped && scaled && out && (turned || orientation_.isIdentity());
  if (ok) {
    cropped->crop_left = size_t(sourcePlan_.cropLeft);
    cropped->crop_top = size_t(sourcePlan_.cropTop);
    cropped->crop_right = size_t(source->width - sourcePlan_.cropLeft - sourcePlan_.cropWidth);
    cropped->crop_bottom = size_t(source->height - sourcePlan_.cropTop - sourcePlan_.cropHeight);
    // Without the unaligned flag, FFmpeg may reduce the left crop to keep the data pointers
    // aligned, and the width would no longer match the one the scaler was made for.
    ok = av_frame_apply_cropping(cropped, AV_FRAME_CROP_UNALIGNED) >= 0 &&
         sws_scale(scaler_, cropped->data, cropped->linesize, 0, cropped->height, scaled->data, scaled->linesize) > 0;
  }
  if (ok && turned)
    for (int plane = 0; plane < 3; ++plane) {
      const int shift = plane == 0 ? 0 : 1;
      TurnPlane(scaled->data[plane], scaled->linesize[plane], sourcePlan_.width >> shift, sourcePlan_.height >> shift,
                turned->data[plane], turned->linesize[plane], orientation_);
    }
  // The scaler writes whole vector widths past a row's end, so it scales into
  // a frame of its own that is then copied into place on the black screen.
  const AVFrame* picture = turned ? turned : scaled;
  if (ok) {
    FillBlack(out);
    for (int plane = 0; plane < 3; ++plane) {
      const int shift = plane == 0 ? 0 : 1;
      // From here on plan_ applies, not sourcePlan_, because the picture already has its shown
      // orientation.
      for (int row = 0; row < plan_.height >> shift; ++row)
        std::memcpy(out->data[plane] + ((plan_.y >> shift) + row) * out->linesize[plane] + (plan_.x >> shift),
                    picture->data[plane] + row * picture->linesize[plane], size_t(plan_.width >> shift));
    }
  }
  // av_frame_free accepts null frames, so this cleanup serves success and partial allocation
  // alike.
  av_frame_free(&cropped);
  av_frame_free(&scaled);
  av_frame_free(&turned);
  if (!ok) av_frame_free(&out);
  return out;
}

Picture FrameToPicture(const AVFrame* frame) {
  // The picture owns the buffer the converter writes into, so it must be allocated at full size
  // first.
  Picture picture(frame->width, frame->height);
  SwsContext* converter = sws_getContext(frame->width, frame->height, AVPixelFormat(frame->format), frame->width,
                                         frame->height, AV_PIX_FMT_BGR24, SWS_POINT, nullptr, nullptr, nullptr);
  if (!converter) return {};
  uint8_t* target[4] = {picture.bgr.data(), nullptr, nullptr, nullptr};
  const int strides[4] = {picture.stride(), 0, 0, 0};
  sws_scale(converter, frame->data, frame->linesize, 0, frame->height, target, strides);
  sws_freeContext(converter);
  return picture;
}
