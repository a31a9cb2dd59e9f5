// SPDX-License-Identifier: MIT
// driverstamp's look into a program's driver area: any program gives a state,
// and a driver area found lies at a multiple of 4 inside the file.
#include "common/inputfile.h"
#include "dldi.h"
#include "driverstamp/fixtures.h"
#include "fuzzing.h"

namespace {
fuzzing::Seeds MakeSeeds() {
  QByteArray stub = fixtures::MakeImage({0x400, 0x100});
  QByteArray patched = fixtures::MakeImage({0x2000, 0x800});
  QByteArray driver = fixtures::MakeDriver({});
  PatchDLDI(patched, driver);
  return {{"stub.nds", stub}, {"patched.nds", patched}, {"cut.nds", stub.left(0x108)}};
}
}  // namespace

TESSARO_FUZZ_SEEDS(MakeSeeds)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const MemorySource source(data, size);
  QString error;
  const auto found = InspectProgramDriver(source, &error);
  if (!found) std::abort();  // a buffer always reads through
  if (found->state == TDriverAreaState::None) {
    if (found->offset != -1) std::abort();
    return 0;
  }
  if (found->offset < 0 || found->offset % 4 != 0 || found->offset + 12 > qint64(size)) std::abort();
  return 0;
}
