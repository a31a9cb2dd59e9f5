// SPDX-License-Identifier: MIT
// cardsetup's checksum list reader: any text gives a list or a refusal naming
// a line; every path of an accepted list stays inside the package folder, and
// the list written out again reads back the same.
#include "package.h"
#include "fuzzing.h"

namespace {
fuzzing::Seeds MakeSeeds() {
  return {{"plain", "tessaro2/version.dat 02020011\ntessaro2/a b/c.bin DEADbeef\n"},
          {"crlf", "# list\r\n\r\ntessaro2/x 00000000\r\n  \r\nz 0000000F\r\n"},
          {"bad", "tessaro2/../x 00000000\n/abs 11111111\nback\\slash 22222222\n"},
          {"utf8", "\xE7\x94\xBB\xE5\x83\x8F/\xE3\x81\x82.jpg 1234ABCD\n\xC3\x28 00000000\n"}};
}

bool IsInsidePackage(const QString& path) {
  if (path.isEmpty() || path.startsWith(u'/') || path.contains(u'\\')) return false;
  for (const QString& part : path.split(u'/'))
    if (part.isEmpty() || part == u"." || part == u"..") return false;
  return true;
}

bool IsUpperHexSum(const QString& sum) {
  if (sum.size() != 8) return false;
  for (QChar c : sum)
    if (!((c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F'))) return false;
  return true;
}
}  // namespace

TESSARO_FUZZ_SEEDS(MakeSeeds)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  QString error;
  const std::optional<TChecksumList> list = ParseManifest(fuzzing::Bytes(data, size), &error);
  if (!list) {
    if (error.isEmpty()) std::abort();
    return 0;
  }
  if (list->size() % 2 != 0) std::abort();
  QByteArray again;
  for (qsizetype k = 0; k < list->size(); k += 2) {
    if (!IsInsidePackage(list->at(k)) || !IsUpperHexSum(list->at(k + 1))) std::abort();
    again += list->at(k).toUtf8() + ' ' + list->at(k + 1).toUtf8() + '\n';
  }
  const std::optional<TChecksumList> reread = ParseManifest(again, nullptr);
  if (!reread || *reread != *list) std::abort();
  return 0;
}
