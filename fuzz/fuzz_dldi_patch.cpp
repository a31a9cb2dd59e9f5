// SPDX-License-Identifier: MIT
// The DLDI patcher over a driver and a program image. Whatever the two hold,
// no byte outside the stub's reserved area changes, and an image that is not
// patched is left as it was.
#include <algorithm>

#include "dldiinput.h"
#include "driverstamp/fixtures.h"
#include "dldi.h"

namespace {
fuzzing::Seeds MakeSeeds() {
  using namespace fixtures;
  DriverSpec all;
  all.fixFlags = 0x0F;
  DriverSpec atAreaEnd = all;
  atAreaEnd.sizeExponent = 9;
  atAreaEnd.gotStart = 0x100, atAreaEnd.gotEnd = 0x200;
  ImageSpec smallArea;
  smallArea.allocExponent = 9;
  ImageSpec cut;
  cut.size = 0x1040;
  return {{"plain", fuzzing::JoinPair(MakeDriver({}), MakeImage({}))},
          {"all-fixups", fuzzing::JoinPair(MakeDriver(all), MakeImage({}))},
          {"area-end", fuzzing::JoinPair(MakeDriver(atAreaEnd), MakeImage(smallArea))},
          {"cut-stub", fuzzing::JoinPair(MakeDriver(all), MakeImage(cut))}};
}

// 2^exponent, held at the image's size for exponents no image reaches.
qint64 AreaSize(uint8_t exponent, qint64 available) {
  return exponent < 62 ? std::min(qint64(1) << exponent, available) : available;
}
}  // namespace

TESSARO_FUZZ_SEEDS(MakeSeeds)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto [driver, image] = fuzzing::SplitPair(data, size);
  const QByteArray before = image;
  const qint64 stub = FindDLDIStub({reinterpret_cast<const uint8_t*>(before.constData()), size_t(before.size())});
  const int result = PatchDLDI(image, driver);
  if (result != kDLDIPatched) {
    if (image != before) std::abort();
    return 0;
  }
  // The reserved area: from the stub, 2^(its allocated-space byte) bytes.
  const qint64 end = stub + AreaSize(uint8_t(before[stub + 0x0F]), before.size() - stub);
  if (image.size() != before.size() || image.left(stub) != before.left(stub) || image.mid(end) != before.mid(end))
    std::abort();
  return 0;
}
