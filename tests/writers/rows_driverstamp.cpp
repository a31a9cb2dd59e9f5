// SPDX-License-Identifier: MIT
#include <cstdio>

#include "driverstamp/engine/commands.h"
#include "driverstamp/fixtures.h"
#include "writerrows.h"

namespace {
// Supplies the one row that patches a generated driver into a generated program image. The prepare
// step saves both inputs and the run step opens them again by name, so the file names in the two
// lambdas must match.
void Save(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  if (file.open(QIODevice::WriteOnly)) file.write(bytes);
}
}  // namespace

std::vector<WriterRow> DriverstampRows() {
  return {{"driverstamp_patched_image",
           [](const QString& dir) {
             Save(dir + QStringLiteral("/driver.dldi"), fixtures::MakeDriver({}));
             Save(dir + QStringLiteral("/program.nds"), fixtures::MakeImage({.size = 0x30000}));
             return dir + QStringLiteral("/patched.nds");
           },
           [](const QString& dir, const QString& output, Messenger& messenger) {
             // The command needs a stream to print to; this one vanishes when closed, so no extra
             // file stays in dir.
             FILE* printed = std::tmpfile();
             const int status = RunPatchCommand(dir + QStringLiteral("/driver.dldi"),
                                                dir + QStringLiteral("/program.nds"), output, messenger, printed);
             std::fclose(printed);
             return status == 0;
           }}};
}
