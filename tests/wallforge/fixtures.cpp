// SPDX-License-Identifier: MIT
#include "fixtures.h"

#include <QFile>
#include <QImage>
#include <gtest/gtest.h>
#include <zlib.h>

#include <cmath>

// Makes repeatable test pictures, moves bytes to and from files, and takes finished packs apart
// for the tests. ReadPack loads a file and passes it to ParsePack, which reads the header and
// offset table with U32At and inflates each block through zlib directly, independently of the
// program's own pack reader. Malformed packs are recorded as test failures, and what was parsed up
// to that point is still returned.
Picture MakeNoise(int w, int h, uint32_t seed) {
  uint32_t state = seed * 2654435761u + 1;
  auto next = [&state] {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return uint8_t(state >> 24);
  };
  return MakePicture(w, h, [&](int, int) { return Bgr{next(), next(), next()}; });
}

// Blue rises from left to right and green from top to bottom, both from 0 to 255; std::max keeps a
// side of one pixel from dividing by zero. Red swings between 28 and 228, so it never wraps in a
// byte.
Picture MakeGradient(int w, int h) {
  return MakePicture(w, h, [w, h](int x, int y) {
    return Bgr{uint8_t(255 * x / std::max(1, w - 1)), uint8_t(255 * y / std::max(1, h - 1)),
               uint8_t(128 + 100 * std::sin(x * 0.05 + y * 0.03))};
  });
}

// Pictures hold blue, green, red while RGB888 wants red first, hence the swap. Rows go through
// scanLine because QImage may pad them. With no format given, the extension of the path decides
// it.
void SavePicture(const Picture& p, const QString& path) {
  QImage img(p.width, p.height, QImage::Format_RGB888);
  for (int y = 0; y < p.height; ++y) {
    uchar* line = img.scanLine(y);
    for (int x = 0; x < p.width; ++x) {
      const uint8_t* px = p.pixel(x, y);
      line[3 * x] = px[2];
      line[3 * x + 1] = px[1];
      line[3 * x + 2] = px[0];
    }
  }
  ASSERT_TRUE(img.save(path, nullptr, 95)) << path.toStdString();
}

// A failed ASSERT leaves only this helper; the calling test runs on, already marked as failed.
void WriteBytes(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
  ASSERT_EQ(f.write(bytes), bytes.size());
}

// A file that cannot be opened gives an empty array without a failure, just like an empty file, so
// the caller's comparison has to catch it.
QByteArray ReadBytes(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return {};
  return f.readAll();
}

namespace {
// Reads a little-endian value without a bounds check; ParsePack checks the range before each call.
uint32_t U32At(const QByteArray& b, uint64_t at) {
  const auto* p = reinterpret_cast<const uint8_t*>(b.constData()) + at;
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Inflates one zlib stream that starts at data; reports how many bytes the
// stream took.
std::vector<uint8_t> InflateStream(const uint8_t* data, size_t available, size_t& consumed) {
  // Inflating in a single Z_FINISH call needs room for the whole output. An entry's 294912 raw
  // bytes fit in this 1 MiB; a larger stream would not reach Z_STREAM_END.
  std::vector<uint8_t> out(1 << 20);
  z_stream z{};
  EXPECT_EQ(inflateInit(&z), Z_OK);
  z.next_in = const_cast<uint8_t*>(data);
  z.avail_in = uInt(available);
  z.next_out = out.data();
  z.avail_out = uInt(out.size());
  const int status = inflate(&z, Z_FINISH);
  EXPECT_EQ(status, Z_STREAM_END) << "a block is not one complete zlib stream";
  consumed = z.total_in;
  out.resize(z.total_out);
  inflateEnd(&z);
  return out;
}
}  // namespace

PackFile ParsePack(const QByteArray& bytes) {
  PackFile pack;
  pack.size = uint64_t(bytes.size());
  if (bytes.size() < 16) {
    ADD_FAILURE() << "pack shorter than its header";
    return pack;
  }
  pack.magic = bytes.left(4);
  pack.flags = U32At(bytes, 4);
  pack.count = U32At(bytes, 8);
  pack.firstBlockOffset = U32At(bytes, 12);
  // The sum is done in 64 bits: with a count of 0x40000000, 4 * count would wrap to 0 in 32 bits
  // and pass the check.
  if (16 + 4 * uint64_t(pack.count) > pack.size) {
    ADD_FAILURE() << "offset table runs past the end";
    return pack;
  }
  for (uint32_t i = 0; i < pack.count; ++i) pack.offsets.push_back(U32At(bytes, 16 + 4 * uint64_t(i)));
  for (uint32_t offset : pack.offsets) {
    PackBlock block;
    block.offset = offset;
    if (uint64_t(offset) + 4 > pack.size) {
      ADD_FAILURE() << "block offset " << offset << " past the end";
      return pack;
    }
    block.packedSize = U32At(bytes, offset);
    // A block at offset 20 with packed size 100 needs a pack of at least 124 bytes. Checking this
    // first keeps inflate and the padding loop inside the array.
    if (uint64_t(offset) + 4 + block.packedSize > pack.size) {
      ADD_FAILURE() << "block at " << offset << " runs past the end";
      return pack;
    }
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.constData()) + offset + 4;
    size_t consumed = 0;
    const std::vector<uint8_t> raw = InflateStream(data, block.packedSize, consumed);
    block.streamSize = uint32_t(consumed);
    // Bytes between the end of the stream and the packed size are padding; a single nonzero one
    // turns the flag false for good.
    for (size_t i = consumed; i < block.packedSize; ++i) block.paddingZero = block.paddingZero && data[i] == 0;
    // The bound leaves out an unpaired last byte, which the next line reports.
    for (size_t i = 0; i + 1 < raw.size(); i += 2) block.pixels.push_back(uint16_t(raw[i] | raw[i + 1] << 8));
    if (raw.size() % 2) ADD_FAILURE() << "odd number of pixel bytes";
    pack.blocks.push_back(std::move(block));
  }
  return pack;
}

PackFile ReadPack(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) {
    ADD_FAILURE() << "cannot read " << path.toStdString();
    return {};
  }
  return ParsePack(f.readAll());
}
