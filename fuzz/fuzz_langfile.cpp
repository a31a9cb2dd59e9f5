// SPDX-License-Identifier: MIT
// The language file check: reading, decoding, sorting into the boxes and the
// report, for both editions' key lists.
#include "fuzzing.h"
#include "langcheck.h"
#include "referencekeys.h"

namespace {
fuzzing::Seeds MakeSeeds() {
  return {{"lines.txt", "; a comment\rVersion=1\rUnknownKey=x\rVersion=2\rno separator\r"},
          {"utf8.txt", "Title=\xE3\x81\x82\xE3\x81\x84\r\xC3\r\xE2\x80\xA8=\r\xF0\x9F\x98\x80\r\xC0\x80\r"},
          {"crlf.txt", "a=b\r\nc=d\r\n\x01\x02=\r"}};
}
}  // namespace

TESSARO_FUZZ_SEEDS(MakeSeeds)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const QStringList standard = StandardReferenceKeys();
  static const QStringList partner = PartnerReferenceKeys();
  const QString path = fuzzing::InputFile(QStringLiteral("input.txt"), fuzzing::Bytes(data, size));
  QString error;
  const auto boxes = RunCheck(path, size % 2 ? partner : standard, &error);
  if (!boxes) std::abort();
  FormatReport(*boxes);
  PassesCheck(*boxes);
  return 0;
}
