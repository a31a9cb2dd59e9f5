// SPDX-License-Identifier: MIT
#pragma once
// The three decoders behind LoadPicture. Each takes the whole file in memory,
// fills a 24-bit picture and returns true, or returns false with the reason
// in error. None of them allocates a picture above MaxPicturePixels.
#include <QString>
#include <cstddef>
#include <cstdint>

#include "common/picture.h"
#include "common/pictures.h"

bool DecodeBmp(const uint8_t* data, size_t size, Picture& out, QString& error);
bool DecodeJpeg(const uint8_t* data, size_t size, Picture& out, QString& error);
// A JPEG decoded at the smallest DCT scale M/8 (M = 1..8) whose size is at
// least what minimum asks for given the file's full size.
bool DecodeJpegReduced(const uint8_t* data, size_t size, const MinimumDecodeSize& minimum, Picture& out, int& fullWidth,
                       int& fullHeight, QString& error);
bool DecodePng(const uint8_t* data, size_t size, Picture& out, QString& error);

// True when a picture of width x height may be allocated; otherwise error
// says why.
bool CheckPictureSize(int64_t width, int64_t height, QString& error);
