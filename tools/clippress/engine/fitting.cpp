#include "fitting.h"

#include <algorithm>
#include <cmath>
#include <cstring>

extern "C" {
#include <libswscale/swscale.h>
}

#include "dpgfile.h"

namespace {
constexpr uint8_t kBlackLuma = 16;
constexpr uint8_t kBlackChroma = 128;

int EvenAtMost(double value, int limit) { return std::clamp(int(std::lround(value / 2)) * 2, 2, limit); }
int EvenHalf(int value) { return (value / 2) & ~1; }

// The width of a source pixel relative to its height.
double PixelAspect(AVRational sampleAspect) {
  return sampleAspect.num > 0 && sampleAspect.den > 0 ? av_q2d(sampleAspect) : 1.0;
}

void FillBlack(AVFrame* f) {
  for (int row = 0; row < f->height; ++row) std::memset(f->data[0] + row * f->linesize[0], kBlackLuma, size_t(f->width));
  for (int plane = 1; plane < 3; ++plane)
    for (int row = 0; row < f->height / 2; ++row)
      std::memset(f->data[plane] + row * f->linesize[plane], kBlackChroma, size_t(f->width / 2));
}
}  // namespace

FitPlan PlanFit(int sourceWidth, int sourceHeight, AVRational sampleAspect, FitMode mode) {
  const double screenAspect = double(kDpgWidth) / kDpgHeight;
  const double pixelAspect = PixelAspect(sampleAspect);
  const double aspect = sourceWidth * pixelAspect / sourceHeight;
  FitPlan p{0, 0, sourceWidth, sourceHeight, 0, 0, kDpgWidth, kDpgHeight};
  if (mode == FitMode::Letterbox) {
    if (aspect > screenAspect)
      p.height = EvenAtMost(kDpgWidth / aspect, kDpgHeight);
    else
      p.width = EvenAtMost(kDpgHeight * aspect, kDpgWidth);
    p.x = EvenHalf(kDpgWidth - p.width);
    p.y = EvenHalf(kDpgHeight - p.height);
  } else if (aspect > screenAspect) {
    p.cropWidth = EvenAtMost(sourceHeight * screenAspect / pixelAspect, sourceWidth & ~1);
    p.cropLeft = EvenHalf(sourceWidth - p.cropWidth);
  } else {
    p.cropHeight = EvenAtMost(sourceWidth * pixelAspect / screenAspect, sourceHeight & ~1);
    p.cropTop = EvenHalf(sourceHeight - p.cropHeight);
  }
  return p;
}

FrameFitter::~FrameFitter() { sws_freeContext(scaler_); }

AVFrame* FrameFitter::fit(const AVFrame* source) {
  if (source->width != sourceWidth_ || source->height != sourceHeight_ || source->format != sourceFormat_) {
    sourceWidth_ = source->width;
    sourceHeight_ = source->height;
    sourceFormat_ = source->format;
    plan_ = PlanFit(source->width, source->height, source->sample_aspect_ratio, mode_);
    sws_freeContext(scaler_);
    scaler_ = sws_getContext(plan_.cropWidth, plan_.cropHeight, AVPixelFormat(source->format), plan_.width,
                             plan_.height, AV_PIX_FMT_YUV420P, SWS_BICUBIC, nullptr, nullptr, nullptr);
  }
  if (!scaler_) return nullptr;
  AVFrame* cropped = av_frame_clone(source);
  AVFrame* out = av_frame_alloc();
  bool ok = cropped && out;
  if (ok) {
    cropped->crop_left = size_t(plan_.cropLeft);
    cropped->crop_top = size_t(plan_.cropTop);
    cropped->crop_right = size_t(source->width - plan_.cropLeft - plan_.cropWidth);
    cropped->crop_bottom = size_t(source->height - plan_.cropTop - plan_.cropHeight);
    out->format = AV_PIX_FMT_YUV420P;
    out->width = kDpgWidth;
    out->height = kDpgHeight;
    ok = av_frame_apply_cropping(cropped, AV_FRAME_CROP_UNALIGNED) >= 0 && av_frame_get_buffer(out, 0) >= 0;
  }
  if (ok) {
    FillBlack(out);
    uint8_t* target[4] = {out->data[0] + plan_.y * out->linesize[0] + plan_.x,
                          out->data[1] + plan_.y / 2 * out->linesize[1] + plan_.x / 2,
                          out->data[2] + plan_.y / 2 * out->linesize[2] + plan_.x / 2, nullptr};
    ok = sws_scale(scaler_, cropped->data, cropped->linesize, 0, cropped->height, target, out->linesize) > 0;
  }
  av_frame_free(&cropped);
  if (!ok) av_frame_free(&out);
  return out;
}

Picture FrameToPicture(const AVFrame* frame) {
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
