// JPEG decoding through the libjpeg API: accurate integer IDCT, full scale,
// colour output in the picture's own byte order (libjpeg-turbo converts to
// blue-green-red itself). Greyscale pictures come out as grey colour; CMYK
// and YCCK pictures are converted to colour here. Warnings such as a missing
// end of data are not fatal: libjpeg fills what is missing.
#include <csetjmp>
#include <cstdio>
// jpeglib.h needs size_t and FILE declared first.
#include <jpeglib.h>

#include <algorithm>
#include <vector>

#include "common/pictureloaders.h"

namespace {

// Rows handed to libjpeg per call, so that it can write straight into the
// picture in batches.
constexpr int kRowBatch = 16;

struct ErrorManager {
  jpeg_error_mgr base;  // first, so that libjpeg's pointer is ours
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

void ExitWithMessage(j_common_ptr cinfo) {
  auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
  cinfo->err->format_message(cinfo, err->message);
  std::longjmp(err->jump, 1);
}

// Warnings and trace lines stay silent.
void DropMessage(j_common_ptr) {}

// Everything the decoder touches lives here, outside the frame that calls
// setjmp, so that a jump back skips no constructor or destructor.
struct JpegJob {
  jpeg_decompress_struct cinfo{};
  ErrorManager err{};
  Picture picture;
  std::vector<uint8_t> cmykRows;
  QString error;
};

uint8_t MulDiv255(unsigned a, unsigned b) { return uint8_t((a * b + 127) / 255); }

// Adobe writes CMYK inverted (0 = full ink); others store plain ink values.
void CmykRowToBgr(const uint8_t* cmyk, uint8_t* bgr, int width, bool inverted) {
  for (int x = 0; x < width; ++x, cmyk += 4, bgr += 3) {
    const unsigned c = inverted ? cmyk[0] : 255 - cmyk[0];
    const unsigned m = inverted ? cmyk[1] : 255 - cmyk[1];
    const unsigned y = inverted ? cmyk[2] : 255 - cmyk[2];
    const unsigned k = inverted ? cmyk[3] : 255 - cmyk[3];
    bgr[0] = MulDiv255(y, k);
    bgr[1] = MulDiv255(m, k);
    bgr[2] = MulDiv255(c, k);
  }
}

void ReadColourRows(JpegJob& job) {
  jpeg_decompress_struct& cinfo = job.cinfo;
  JSAMPROW rows[kRowBatch];
  while (cinfo.output_scanline < cinfo.output_height) {
    const int first = int(cinfo.output_scanline);
    const int count = std::min<int>(kRowBatch, int(cinfo.output_height) - first);
    for (int i = 0; i < count; ++i) rows[i] = job.picture.row(first + i);
    if (jpeg_read_scanlines(&cinfo, rows, JDIMENSION(count)) == 0) break;
  }
}

void ReadCmykRows(JpegJob& job) {
  jpeg_decompress_struct& cinfo = job.cinfo;
  const int width = int(cinfo.output_width);
  const bool inverted = cinfo.saw_Adobe_marker;
  job.cmykRows.resize(size_t(width) * 4 * kRowBatch);
  JSAMPROW rows[kRowBatch];
  for (int i = 0; i < kRowBatch; ++i) rows[i] = job.cmykRows.data() + size_t(i) * size_t(width) * 4;
  while (cinfo.output_scanline < cinfo.output_height) {
    const int first = int(cinfo.output_scanline);
    const int count = std::min<int>(kRowBatch, int(cinfo.output_height) - first);
    const int got = int(jpeg_read_scanlines(&cinfo, rows, JDIMENSION(count)));
    if (got == 0) break;
    for (int i = 0; i < got; ++i) CmykRowToBgr(rows[i], job.picture.row(first + i), width, inverted);
  }
}

// Returns false after a libjpeg error, with err.message set.
bool RunDecoder(JpegJob& job, const uint8_t* data, size_t size) {
  jpeg_decompress_struct& cinfo = job.cinfo;
  if (setjmp(job.err.jump)) return false;

  jpeg_mem_src(&cinfo, data, static_cast<unsigned long>(size));
  jpeg_read_header(&cinfo, TRUE);
  if (!CheckPictureSize(cinfo.image_width, cinfo.image_height, job.error)) return false;

  const bool cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
  cinfo.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_BGR;
  cinfo.dct_method = JDCT_ISLOW;
  cinfo.scale_num = 1;
  cinfo.scale_denom = 1;
  jpeg_start_decompress(&cinfo);

  job.picture = Picture(int(cinfo.output_width), int(cinfo.output_height));
  if (cmyk)
    ReadCmykRows(job);
  else
    ReadColourRows(job);
  jpeg_finish_decompress(&cinfo);
  return true;
}

}  // namespace

bool DecodeJpeg(const uint8_t* data, size_t size, Picture& out, QString& error) {
  JpegJob job;
  job.cinfo.err = jpeg_std_error(&job.err.base);
  job.err.base.error_exit = ExitWithMessage;
  job.err.base.output_message = DropMessage;
  job.err.message[0] = '\0';
  if (setjmp(job.err.jump)) {  // jpeg_create_decompress failing (out of memory)
    error = QStringLiteral("JPEG error: %1").arg(QString::fromLocal8Bit(job.err.message));
    return false;
  }
  jpeg_create_decompress(&job.cinfo);

  const bool ok = RunDecoder(job, data, size);
  jpeg_destroy_decompress(&job.cinfo);
  if (!ok) {
    error = job.error.isEmpty() ? QStringLiteral("JPEG error: %1").arg(QString::fromLocal8Bit(job.err.message))
                                : job.error;
    return false;
  }
  out = std::move(job.picture);
  return true;
}
