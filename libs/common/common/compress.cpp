#include "common/compress.h"

#include <zlib.h>

namespace {

constexpr size_t kGrowStep = 256;

}  // namespace

size_t CompressCapacity(size_t n) {
  return (n + n / 10 + 12 + 255) & ~size_t(255);
}

std::vector<uint8_t> CompressBlock(const uint8_t* data, size_t n, int* zlibStatus) {
  int firstError = 0;
  auto note = [&firstError](int status) {
    if (status < 0 && firstError == 0) firstError = status;
  };

  std::vector<uint8_t> out(CompressCapacity(n));
  z_stream stream{};
  stream.next_in = const_cast<Bytef*>(data);
  stream.avail_in = static_cast<uInt>(n);
  stream.next_out = out.data();
  stream.avail_out = static_cast<uInt>(out.size());

  int status = deflateInit(&stream, 1);
  note(status);
  if (status != Z_OK) {
    if (zlibStatus) *zlibStatus = firstError;
    return {};
  }

  status = deflate(&stream, Z_FINISH);
  note(status);
  // The first allocation is above deflate's worst case; growing is only a
  // fallback. A failing status ends the loop, as more room cannot mend it.
  while (status != Z_STREAM_END && status >= 0) {
    out.resize(out.size() + kGrowStep);
    stream.next_out = out.data() + stream.total_out;
    stream.avail_out = static_cast<uInt>(kGrowStep);
    status = deflate(&stream, Z_FINISH);
    note(status);
  }

  note(deflateEnd(&stream));
  out.resize(stream.total_out);
  if (zlibStatus) *zlibStatus = firstError;
  return out;
}
