#pragma once
// The three decoders behind LoadPicture. Each takes the whole file in memory,
// fills a 24-bit picture and returns true, or returns false with the reason
// in error. None of them allocates a picture above MaxPicturePixels.
#include <QString>
#include <cstddef>
#include <cstdint>

#include "common/picture.h"

bool DecodeBmp(const uint8_t* data, size_t size, Picture& out, QString& error);
bool DecodeJpeg(const uint8_t* data, size_t size, Picture& out, QString& error);
bool DecodePng(const uint8_t* data, size_t size, Picture& out, QString& error);

// True when a picture of width x height may be allocated; otherwise error
// says why.
bool CheckPictureSize(int64_t width, int64_t height, QString& error);
