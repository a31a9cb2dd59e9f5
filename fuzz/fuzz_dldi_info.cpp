// SPDX-License-Identifier: MIT
// Reading a driver's header and its .ini companion: any pair of files gives a
// description or a refusal through the messenger, never anything else.
#include "common/messages.h"
#include "dldiinput.h"
#include "driverstamp/fixtures.h"
#include "dldi.h"

namespace {
fuzzing::Seeds MakeSeeds() {
  const QByteArray ini =
      "[DLDI]\r\nFileExt=.nds\r\nBootStrap=None\r\nFixGameCode=PASS\r\nTested=Yes\r\nAuthor=someone\r\n";
  return {{"driver", fuzzing::JoinPair(fixtures::MakeDriver({}), ini)},
          {"short", fuzzing::JoinPair(fixtures::MakeDriver({}).left(0x70), "[DLDI]\nBootStrap=M3\n")}};
}
}  // namespace

TESSARO_FUZZ_SEEDS(MakeSeeds)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto [driver, ini] = fuzzing::SplitPair(data, size);
  const QString path = fuzzing::InputFile(QStringLiteral("driver.dldi"), driver);
  fuzzing::InputFile(QStringLiteral("driver.ini"), ini);
  RecordingMessenger messenger;
  TDLDIInfo info;
  const bool accepted = ReadDLDIInfo(path, info, messenger);
  if (accepted != messenger.shown.isEmpty() || (accepted && info.Header.size() != kDLDIHeaderSize)) std::abort();
  return 0;
}
