// SPDX-License-Identifier: MIT
// PNG decoding through libpng: every colour type and bit depth comes out as
// 8-bit blue-green-red, with an alpha channel when the file has transparency
// (an alpha channel or a tRNS chunk). Transparent pixels are then blended onto
// the file's background colour, or onto mid grey when it names none.
#include <png.h>

#include <csetjmp>
#include <cstring>
#include <vector>

#include "common/pictureloaders.h"

namespace {

constexpr uint8_t kDefaultBackground = 128;
// The most that one byte of deflate data can stand for: a 258-byte match
// coded in two bits.
constexpr uint64_t kMaxDeflateRatio = 1032;
// The largest chunk libpng may allocate for. The chunks the decoder keeps
// (palette, transparency, background) are small; image data is streamed and
// never held whole.
constexpr png_alloc_size_t kMaxChunkBytes = 1 << 20;
// The most ancillary chunks libpng stores.
constexpr png_uint_32 kMaxStoredChunks = 32;
// The widest and tallest picture libpng reads: its own default, set here so
// that it holds whatever the library was built with, since libpng's row
// buffers grow with the width.
constexpr png_uint_32 kMaxSide = 1000000;

struct MemoryInput {
  const uint8_t* data;
  size_t size;
  size_t pos;
};

// Everything libpng touches lives here, outside the frame that calls setjmp,
// so that a jump back skips no constructor or destructor.
struct PngJob {
  png_structp png = nullptr;
  png_infop info = nullptr;
  MemoryInput input{};
  Picture picture;
  std::vector<uint8_t> bgra;
  std::vector<png_bytep> rows;
  DecodeFailure failure;
};

void FailWithMessage(png_structp png, png_const_charp message) {
  auto* job = static_cast<PngJob*>(png_get_error_ptr(png));
  job->failure = {PictureFault::PngError, {QString::fromUtf8(message)}};
  png_longjmp(png, 1);
}

void IgnoreWarning(png_structp, png_const_charp) {}

void ReadFromMemory(png_structp png, png_bytep out, png_size_t length) {
  auto* input = static_cast<MemoryInput*>(png_get_io_ptr(png));
  if (length > input->size - input->pos) png_error(png, "the file is truncated");
  std::memcpy(out, input->data + input->pos, length);
  input->pos += length;
}

struct Background {
  uint8_t b = kDefaultBackground, g = kDefaultBackground, r = kDefaultBackground;
};

// The sample of a bKGD chunk at the file's bit depth to 8 bits: 16-bit
// samples keep their high byte, grey below 8 bits is scaled up the way its
// pixels are (bit repetition, so that the largest value is 255).
uint8_t BackgroundSample(unsigned value, int bitDepth) {
  if (bitDepth == 16) return uint8_t(value >> 8);
  if (bitDepth == 8) return uint8_t(value);
  const unsigned maxValue = (1u << bitDepth) - 1;
  return uint8_t(value * 255 / maxValue);
}

// Only a background given as a colour counts; a palette index or no chunk
// gives mid grey.
Background FileBackground(png_structp png, png_infop info) {
  Background bg;
  png_color_16p chunk = nullptr;
  if (!png_get_bKGD(png, info, &chunk) || !chunk) return bg;
  const int colorType = png_get_color_type(png, info);
  const int depth = png_get_bit_depth(png, info);
  if (colorType & PNG_COLOR_MASK_PALETTE) return bg;
  if (colorType & PNG_COLOR_MASK_COLOR) {
    bg.r = BackgroundSample(chunk->red, depth);
    bg.g = BackgroundSample(chunk->green, depth);
    bg.b = BackgroundSample(chunk->blue, depth);
  } else {
    bg.r = bg.g = bg.b = BackgroundSample(chunk->gray, depth);
  }
  return bg;
}

// t = 255 - alpha; c' = (c * (255 - t)) shr 8 + (g * t) div 256.
uint8_t Blend(unsigned c, unsigned g, unsigned t) { return uint8_t(((c * (255 - t)) >> 8) + (g * t) / 256); }

void BlendOntoBackground(const std::vector<uint8_t>& bgra, const Background& bg, Picture& picture) {
  const uint8_t* src = bgra.data();
  uint8_t* dst = picture.bgr.data();
  const size_t pixels = size_t(picture.width) * size_t(picture.height);
  for (size_t i = 0; i < pixels; ++i, src += 4, dst += 3) {
    const unsigned t = 255u - src[3];
    dst[0] = Blend(src[0], bg.b, t);
    dst[1] = Blend(src[1], bg.g, t);
    dst[2] = Blend(src[2], bg.r, t);
  }
}

// The image data still to come must be able to hold the declared picture,
// checked before the picture is allocated: a short file declaring a huge
// picture costs nothing.
bool HoldsImageData(const PngJob& job, png_uint_32 height, DecodeFailure& failure) {
  const uint64_t rawBytes = uint64_t(height) * (1 + uint64_t(png_get_rowbytes(job.png, job.info)));
  const uint64_t remaining = job.input.size - job.input.pos;
  if (remaining >= rawBytes / kMaxDeflateRatio) return true;
  failure = {PictureFault::PngTooShort,
             {QString::number(png_get_image_width(job.png, job.info)), QString::number(height)}};
  return false;
}

// Only the picture may cost much memory. libpng allocates a chunk's declared
// length before reading it, and past its chunk limit it only warns (a benign
// error) and goes on, so a few bytes declaring a 2 GB text chunk would cost
// 2 GB. The chunks the picture does not need (texts, colour profiles,
// suggested palettes, Exif and the like) are skipped unread instead, however
// long they claim to be: only the transparency and background chunks, which
// have fixed sizes, are handled. The limits back this up; the picture's size
// limit (CheckPictureSize) is the one that allows a large allocation.
void LimitMemory(png_structp png) {
  png_set_user_limits(png, kMaxSide, kMaxSide);
  png_set_chunk_malloc_max(png, kMaxChunkBytes);
  png_set_chunk_cache_max(png, kMaxStoredChunks);
  // Every chunk libpng knows except the critical ones and tRNS, and every
  // unknown chunk: skipped.
  png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
  static const png_byte kBackground[] = {'b', 'K', 'G', 'D', '\0'};
  png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_AS_DEFAULT, kBackground, 1);
}

bool RunDecoder(PngJob& job) {
  if (setjmp(png_jmpbuf(job.png))) return false;

  LimitMemory(job.png);
  png_set_read_fn(job.png, &job.input, ReadFromMemory);
  png_read_info(job.png, job.info);
  const png_uint_32 width = png_get_image_width(job.png, job.info);
  const png_uint_32 height = png_get_image_height(job.png, job.info);
  if (!CheckPictureSize(width, height, job.failure) || !HoldsImageData(job, height, job.failure)) return false;
  // Taken before the transformations, which rewrite the stored background.
  const Background background = FileBackground(job.png, job.info);

  png_set_expand(job.png);  // palette to colour, grey to 8 bits, tRNS to alpha
  png_set_strip_16(job.png);
  png_set_gray_to_rgb(job.png);
  png_set_bgr(job.png);
  png_set_interlace_handling(job.png);
  png_read_update_info(job.png, job.info);
  const int channels = png_get_channels(job.png, job.info);
  const bool transparent = channels == 4;

  job.picture = Picture(int(width), int(height));
  job.rows.resize(height);
  if (transparent) {
    job.bgra.resize(size_t(width) * height * 4);
    for (png_uint_32 y = 0; y < height; ++y) job.rows[y] = job.bgra.data() + size_t(y) * width * 4;
  } else {
    for (png_uint_32 y = 0; y < height; ++y) job.rows[y] = job.picture.row(int(y));
  }
  png_read_image(job.png, job.rows.data());
  if (transparent) BlendOntoBackground(job.bgra, background, job.picture);
  return true;
}

}  // namespace

bool DecodePng(const uint8_t* data, size_t size, Picture& out, DecodeFailure& failure) {
  if (size < 8 || png_sig_cmp(data, 0, 8) != 0) {
    failure = {PictureFault::NotPng, {}};
    return false;
  }
  PngJob job;
  job.input = {data, size, 0};
  job.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &job, FailWithMessage, IgnoreWarning);
  if (job.png) job.info = png_create_info_struct(job.png);
  if (!job.png || !job.info) {
    png_destroy_read_struct(&job.png, nullptr, nullptr);
    failure = {PictureFault::PngError, {QStringLiteral("out of memory")}};
    return false;
  }

  const bool ok = RunDecoder(job);
  png_destroy_read_struct(&job.png, &job.info, nullptr);
  if (!ok) {
    failure = job.failure;
    return false;
  }
  out = std::move(job.picture);
  return true;
}
