// SPDX-License-Identifier: MIT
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

AVFrame* NewYuvFrame(int width, int height) {
  AVFrame* f = av_frame_alloc();
  if (!f) return nullptr;
  f->format = AV_PIX_FMT_YUV420P;
  f->width = width;
  f->height = height;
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
  AVFrame* scaled = NewYuvFrame(plan_.width, plan_.height);
  AVFrame* out = NewYuvFrame(kDpgWidth, kDpgHeight);
  bool ok = cropped && scaled && out;
  if (ok) {
    cropped->crop_left = size_t(plan_.cropLeft);
    cropped->crop_top = size_t(plan_.cropTop);
    cropped->crop_right = size_t(source->width - plan_.cropLeft - plan_.cropWidth);
    cropped->crop_bottom = size_t(source->height - plan_.cropTop - plan_.cropHeight);
    ok = av_frame_apply_cropping(cropped, AV_FRAME_CROP_UNALIGNED) >= 0 &&
         sws_scale(scaler_, cropped->data, cropped->linesize, 0, cropped->height, scaled->data, scaled->linesize) > 0;
  }
  // The scaler writes whole vector widths past a row's end, so it scales into
  // a frame of its own that is then copied into place on the black screen.
  if (ok) {
    FillBlack(out);
    for (int plane = 0; plane < 3; ++plane) {
      const int shift = plane == 0 ? 0 : 1;
      for (int row = 0; row < plan_.height >> shift; ++row)
        std::memcpy(out->data[plane] + ((plan_.y >> shift) + row) * out->linesize[plane] + (plan_.x >> shift),
                    scaled->data[plane] + row * scaled->linesize[plane], size_t(plan_.width >> shift));
    }
  }
  av_frame_free(&cropped);
  av_frame_free(&scaled);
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
