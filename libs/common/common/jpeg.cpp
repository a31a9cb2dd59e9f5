// SPDX-License-Identifier: MIT
// JPEG decoding through the libjpeg API: accurate integer IDCT, full scale (or
// a reduced DCT scale for callers that only need a small picture),
// colour output in the picture's own byte order (libjpeg-turbo converts to
// blue-green-red itself). Greyscale pictures come out as grey colour; CMYK
// and YCCK pictures are converted to colour here. libjpeg only warns where
// picture data is missing or corrupt and fills the gap with grey; such a
// file, cut short or damaged, is refused instead of being taken for a whole
// picture. Warnings about anything else (metadata, stray bytes between
// segments) leave the picture as it is.
#include <csetjmp>
#include <cstdio>
// jpeglib.h needs size_t and FILE declared first.
#include <jpeglib.h>
#include <jerror.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <vector>

#include <unistd.h>

#include "common/pictureloaders.h"

namespace {

// Rows handed to libjpeg per call, so that it can write straight into the
// picture in batches.
constexpr int kRowBatch = 16;

struct ErrorManager {
  jpeg_error_mgr base;  // first, so that libjpeg's pointer is ours
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
  bool dataEnded = false;
  bool damaged = false;
  char damage[JMSG_LENGTH_MAX];  // the first warning that told of damage
};

void ExitWithMessage(j_common_ptr cinfo) {
  auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
  cinfo->err->format_message(cinfo, err->message);
  std::longjmp(err->jump, 1);
}

// Warnings and trace lines stay silent.
void DropMessage(j_common_ptr) {}

// Warnings that picture data is missing or corrupt: the decoder needed data
// that was not there or could not be decoded, and goes on with zeros, which
// show as grey or as blocks of wrong colour.
bool TellsOfDamage(int code) {
  switch (code) {
    case JWRN_HIT_MARKER:  // premature end of data segment
    case JWRN_HUFF_BAD_CODE:
#ifdef D_ARITH_CODING_SUPPORTED
    case JWRN_ARITH_BAD_CODE:
#endif
    case JWRN_MUST_RESYNC:     // a restart marker missing or out of order
    case JWRN_NOT_SEQUENTIAL:  // a scan that a sequential file cannot have
      return true;
    default:
      return false;
  }
}

// Records the end of the data (libjpeg then supplies an end marker) and the
// first warning of damage. The end alone is harmless where only the end
// marker is missing.
void EmitMessage(j_common_ptr cinfo, int level) {
  if (level != -1) return;
  auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
  if (cinfo->err->msg_code == JWRN_JPEG_EOF) err->dataEnded = true;
  if (TellsOfDamage(cinfo->err->msg_code) && !err->damaged) {
    err->damaged = true;
    cinfo->err->format_message(cinfo, err->damage);
  }
}

// Everything the decoder touches lives here, outside the frame that calls
// setjmp, so that a jump back skips no constructor or destructor.
struct JpegJob {
  jpeg_decompress_struct cinfo{};
  ErrorManager err{};
  Picture picture;
  std::vector<uint8_t> rowBatch;
  std::vector<uint8_t> storage;  // for the picture, from a null picture given to fill
  bool multipleScans = false;
  std::optional<DecodeFailure> failure;  // set where the reason is known before libjpeg's
};

// A file of several scans (progressive, or one scan per component) that ends
// early may lack whole scans, which the decoder cannot tell from a missing
// end marker: it counts as cut short too.
bool CutShort(const JpegJob& job) { return job.err.dataEnded && (job.err.damaged || job.multipleScans); }

bool Damaged(const JpegJob& job) { return job.err.damaged || CutShort(job); }

// Why a damaged file is refused.
DecodeFailure DamageFailure(const JpegJob& job) {
  if (CutShort(job)) return {PictureFault::JpegTruncated, {}};
  return {PictureFault::JpegDamaged, {QString::fromLocal8Bit(job.err.damage)}};
}

DecodeFailure LibraryFailure(const ErrorManager& err) {
  return {PictureFault::JpegError, {QString::fromLocal8Bit(err.message)}};
}

// Every block of every component is coded with at least one bit in a
// Huffman-coded file: its DC difference, in the first scan that holds the
// component. A file whose scan data is shorter than that cannot hold its
// picture, whatever the scans; it is refused from its headers, before the
// decoder makes its buffers (a progressive file's whole-picture coefficient
// buffer, then the picture). Arithmetic coding can code a block in less
// than a bit, so it is not bounded this way.
bool HoldsScanData(const jpeg_decompress_struct& cinfo, uint64_t bytesLeft, DecodeFailure& failure) {
  if (cinfo.arith_code) return true;
  uint64_t blocks = 0;
  for (int c = 0; c < cinfo.num_components; ++c)
    blocks += uint64_t(cinfo.comp_info[c].width_in_blocks) * cinfo.comp_info[c].height_in_blocks;
  if (bytesLeft >= blocks / 8) return true;
  failure = {PictureFault::JpegTooShort, {QString::number(cinfo.image_width), QString::number(cinfo.image_height)}};
  return false;
}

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

// A w x h picture in the given storage, whose memory is kept when it is
// large enough. Its bytes are whatever the storage held: ReadRows writes
// every row.
Picture PictureIn(std::vector<uint8_t>&& storage, int w, int h) {
  Picture picture;
  picture.width = w;
  picture.height = h;
  SizePictureStorage(storage, size_t(w) * size_t(h) * 3);
  picture.bgr = std::move(storage);
  return picture;
}

// Rows the decoder did not deliver are black.
void BlackenRowsFrom(Picture& picture, int first) {
  if (picture.isNull() || first >= picture.height) return;
  std::fill(picture.row(first), picture.bgr.data() + picture.bgr.size(), uint8_t(0));
}

// Reads every row. The first rows go through a small buffer and the picture
// is allocated only once they have decoded, so a header that declares a huge
// picture and carries no data costs no picture; colour rows are then decoded
// straight into the picture.
void ReadRows(JpegJob& job, bool cmyk) {
  jpeg_decompress_struct& cinfo = job.cinfo;
  const int width = int(cinfo.output_width);
  const bool inverted = cinfo.saw_Adobe_marker;
  const size_t rowBytes = size_t(width) * (cmyk ? 4 : 3);
  job.rowBatch.resize(rowBytes * kRowBatch);
  JSAMPROW rows[kRowBatch];
  while (cinfo.output_scanline < cinfo.output_height) {
    const int first = int(cinfo.output_scanline);
    const int count = std::min<int>(kRowBatch, int(cinfo.output_height) - first);
    const bool direct = !cmyk && !job.picture.isNull();
    for (int i = 0; i < count; ++i) rows[i] = direct ? job.picture.row(first + i) : job.rowBatch.data() + rowBytes * i;
    const int got = int(jpeg_read_scanlines(&cinfo, rows, JDIMENSION(count)));
    if (got == 0 || Damaged(job)) return BlackenRowsFrom(job.picture, first);
    if (job.picture.isNull()) job.picture = PictureIn(std::move(job.storage), width, int(cinfo.output_height));
    if (direct) continue;
    for (int i = 0; i < got; ++i) {
      if (cmyk)
        CmykRowToBgr(rows[i], job.picture.row(first + i), width, inverted);
      else
        std::copy(rows[i], rows[i] + rowBytes, job.picture.row(first + i));
    }
  }
}

// DCT scaling: libjpeg-turbo decodes at M/8 of the full size for M = 1..8.
constexpr unsigned kScaleDenominator = 8;

// Picks the smallest scale whose output is at least the minimum; full scale
// when none is smaller.
void ChooseScale(jpeg_decompress_struct& cinfo, const MinimumDecodeSize& minimum) {
  int minWidth = 0, minHeight = 0;
  minimum(int(cinfo.image_width), int(cinfo.image_height), minWidth, minHeight);
  for (unsigned m = 1; m < kScaleDenominator; ++m) {
    cinfo.scale_num = m;
    cinfo.scale_denom = kScaleDenominator;
    jpeg_calc_output_dimensions(&cinfo);
    if (int(cinfo.output_width) >= minWidth && int(cinfo.output_height) >= minHeight) return;
  }
  cinfo.scale_num = 1;
  cinfo.scale_denom = 1;
}

// A libjpeg source that reads an open file a chunk at a time as the decoder
// asks, so that the file is never held whole. Where the file ends early (or
// a read fails) it does what libjpeg's memory source does at the end of its
// buffer: warns that the data ended and supplies an end marker.
struct JpegFileSource {
  jpeg_source_mgr base;  // first, so that libjpeg's pointer is ours
  int fd = -1;
  uint64_t unread = 0;  // bytes of the file, as large as it was when opened, not yet read
  JOCTET* buffer = nullptr;
};

constexpr size_t kFileChunk = 256 * 1024;
const JOCTET kEndMarker[2] = {0xFF, JPEG_EOI};

// Up to n bytes, read again where a signal interrupts; what read gives.
ssize_t ReadSome(int fd, void* dst, size_t n) {
  for (;;) {
    const ssize_t got = ::read(fd, dst, n);
    if (got >= 0 || errno != EINTR) return got;
  }
}

boolean FillFromFile(j_decompress_ptr cinfo) {
  auto* src = reinterpret_cast<JpegFileSource*>(cinfo->src);
  // Never past the size the file had when opened: a file that another
  // program keeps writing to is not read on without end.
  const size_t wanted = size_t(std::min<uint64_t>(kFileChunk, src->unread));
  const ssize_t got = wanted > 0 ? ReadSome(src->fd, src->buffer, wanted) : 0;
  if (got <= 0) {
    WARNMS(cinfo, JWRN_JPEG_EOF);
    src->unread = 0;
    src->base.next_input_byte = kEndMarker;
    src->base.bytes_in_buffer = sizeof kEndMarker;
    return TRUE;
  }
  src->unread -= uint64_t(got);
  src->base.next_input_byte = src->buffer;
  src->base.bytes_in_buffer = size_t(got);
  return TRUE;
}

void SkipInFile(j_decompress_ptr cinfo, long count) {
  if (count <= 0) return;
  jpeg_source_mgr* src = cinfo->src;
  while (count > long(src->bytes_in_buffer)) {
    count -= long(src->bytes_in_buffer);
    FillFromFile(cinfo);
  }
  src->next_input_byte += count;
  src->bytes_in_buffer -= size_t(count);
}

void NothingToDo(j_decompress_ptr) {}

// Where a decode reads from: memory, or an open file (fd >= 0).
struct JpegInput {
  const uint8_t* data = nullptr;
  size_t size = 0;
  int fd = -1;
  uint64_t fileSize = 0;
};

// Attaches the input to the decoder; the file source's memory is libjpeg's
// own, freed with the decoder.
void AttachInput(jpeg_decompress_struct& cinfo, const JpegInput& input) {
  if (input.fd < 0) return jpeg_mem_src(&cinfo, input.data, static_cast<unsigned long>(input.size));
  auto* src = static_cast<JpegFileSource*>(
      (*cinfo.mem->alloc_small)(reinterpret_cast<j_common_ptr>(&cinfo), JPOOL_PERMANENT, sizeof(JpegFileSource)));
  src->base.init_source = NothingToDo;
  src->base.fill_input_buffer = FillFromFile;
  src->base.skip_input_data = SkipInFile;
  src->base.resync_to_restart = jpeg_resync_to_restart;
  src->base.term_source = NothingToDo;
  src->base.next_input_byte = nullptr;
  src->base.bytes_in_buffer = 0;
  src->fd = input.fd;
  src->unread = input.fileSize;
  src->buffer = static_cast<JOCTET*>(
      (*cinfo.mem->alloc_large)(reinterpret_cast<j_common_ptr>(&cinfo), JPOOL_PERMANENT, kFileChunk));
  cinfo.src = &src->base;
}

// The bytes the decoder has not read yet: in its buffer and, for a file, not
// yet read from it.
uint64_t BytesLeft(const jpeg_decompress_struct& cinfo, const JpegInput& input) {
  const uint64_t unread = input.fd < 0 ? 0 : reinterpret_cast<const JpegFileSource*>(cinfo.src)->unread;
  return cinfo.src->bytes_in_buffer + unread;
}

// Returns false after a libjpeg error, with err.message set. minimum, when
// given, allows a reduced decode.
bool RunDecoder(JpegJob& job, const JpegInput& input, const MinimumDecodeSize* minimum) {
  jpeg_decompress_struct& cinfo = job.cinfo;
  if (setjmp(job.err.jump)) return false;

  AttachInput(cinfo, input);
  jpeg_read_header(&cinfo, TRUE);
  job.multipleScans = jpeg_has_multiple_scans(&cinfo);
  // The reason is kept in the job: no object of this frame may need a destructor.
  if (!CheckPictureSize(cinfo.image_width, cinfo.image_height, job.failure.emplace()) ||
      !HoldsScanData(cinfo, BytesLeft(cinfo, input), *job.failure))
    return false;
  job.failure.reset();

  const bool cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
  cinfo.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_BGR;
  cinfo.dct_method = JDCT_ISLOW;
  cinfo.scale_num = 1;
  cinfo.scale_denom = 1;
  if (minimum) ChooseScale(cinfo, *minimum);
  jpeg_start_decompress(&cinfo);
  if (!Damaged(job)) ReadRows(job, cmyk);
  // Reads on to the end marker; a warning of damage on the way counts too.
  if (!Damaged(job) && !job.picture.isNull()) jpeg_finish_decompress(&cinfo);
  if (Damaged(job)) {
    job.failure = DamageFailure(job);
    return false;
  }
  if (job.picture.isNull()) {
    job.failure = DecodeFailure{PictureFault::JpegNoData, {}};
    return false;
  }
  return true;
}

}  // namespace

namespace {
bool Decode(const JpegInput& input, const MinimumDecodeSize* minimum, Picture& out, int& fullWidth, int& fullHeight,
            DecodeFailure& failure) {
  JpegJob job;
  job.cinfo.err = jpeg_std_error(&job.err.base);
  job.err.base.error_exit = ExitWithMessage;
  job.err.base.output_message = DropMessage;
  job.err.base.emit_message = EmitMessage;
  job.err.message[0] = '\0';
  if (setjmp(job.err.jump)) {  // jpeg_create_decompress failing (out of memory)
    failure = LibraryFailure(job.err);
    return false;
  }
  jpeg_create_decompress(&job.cinfo);
  if (out.isNull()) job.storage = std::move(out.bgr);

  const bool ok = RunDecoder(job, input, minimum);
  fullWidth = int(job.cinfo.image_width);
  fullHeight = int(job.cinfo.image_height);
  jpeg_destroy_decompress(&job.cinfo);
  if (!ok) {
    failure = job.failure.value_or(LibraryFailure(job.err));
    return false;
  }
  out = std::move(job.picture);
  return true;
}

JpegInput MemoryInput(const uint8_t* data, size_t size) {
  JpegInput input;
  input.data = data;
  input.size = size;
  return input;
}
}  // namespace

bool DecodeJpeg(const uint8_t* data, size_t size, Picture& out, DecodeFailure& failure) {
  int fullWidth = 0, fullHeight = 0;
  return Decode(MemoryInput(data, size), nullptr, out, fullWidth, fullHeight, failure);
}

bool DecodeJpegFile(int fd, uint64_t fileSize, const MinimumDecodeSize* minimum, Picture& out, int& fullWidth,
                    int& fullHeight, DecodeFailure& failure) {
  JpegInput input;
  input.fd = fd;
  input.fileSize = fileSize;
  return Decode(input, minimum, out, fullWidth, fullHeight, failure);
}
