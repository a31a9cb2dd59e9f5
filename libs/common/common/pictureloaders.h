// SPDX-License-Identifier: MIT
#pragma once
// The three decoders behind LoadPicture. Each takes the whole file in memory,
// fills a 24-bit picture and returns true, or returns false with the reason
// in failure. None of them allocates a picture above MaxPicturePixels.
//
// A reason is a code and the values its text names, not a text: the
// decoders run where no language is chosen (tests, fuzz targets) and know
// none; DecodeFailureText words a reason in the language it is given.
#include <QString>
#include <QStringList>
#include <cstddef>
#include <cstdint>

#include "common/picture.h"
#include "common/pictures.h"

enum class PictureFault {
  NotAPicture,        // %1: the file's path (no .bmp, .jpg or .png name)
  NoPixels,           //
  TooLarge,           // %1 x %2 pixels
  NotBmp,             //
  BmpHeaderSize,      // %1: the header's size
  BmpEndsInHeader,    //
  BmpOs2Compression,  // %1: the compression number
  BmpEmbedded,        //
  BmpCompression,     // %1: the compression number
  BmpBitFieldsDepth,  //
  BmpEndsInMasks,     //
  BmpFormat,          // %1 bits per pixel, %2 the compression number
  BmpNoPixelData,     //
  BmpTruncated,       //
  JpegError,          // %1: libjpeg's message
  JpegTooShort,       // %1 x %2: the declared size
  JpegTruncated,      //
  JpegDamaged,        // %1: libjpeg's warning
  JpegNoData,         //
  NotPng,             //
  PngError,           // %1: libpng's message
  PngTooShort,        // %1 x %2: the declared size
};

struct DecodeFailure {
  PictureFault fault = PictureFault::NotAPicture;
  QStringList values;  // %1, %2 of its text
};

// The reason in English (kMLEnglish) or Japanese (kMLJapanese).
QString DecodeFailureText(const DecodeFailure& failure, int language);

bool DecodeBmp(const uint8_t* data, size_t size, Picture& out, DecodeFailure& failure);
bool DecodeJpeg(const uint8_t* data, size_t size, Picture& out, DecodeFailure& failure);
// A JPEG read from an open regular file of fileSize bytes (from its current
// position), a chunk at a time as the decoder asks, so that the file is never
// held whole, and never read past fileSize. minimum, when given, allows a
// decode at the smallest DCT scale M/8 (M = 1..8) whose size is at least what
// it asks for given the file's full size. A file that ends early, or cannot be read on,
// counts as cut short.
bool DecodeJpegFile(int fd, uint64_t fileSize, const MinimumDecodeSize* minimum, Picture& out, int& fullWidth,
                    int& fullHeight, DecodeFailure& failure);
bool DecodePng(const uint8_t* data, size_t size, Picture& out, DecodeFailure& failure);

// True when a picture of width x height may be allocated; otherwise failure
// says why.
bool CheckPictureSize(int64_t width, int64_t height, DecodeFailure& failure);
