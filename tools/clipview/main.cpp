// clipview: plays DPG video files and shows their header information.
//   clipview [FILE]          plays FILE, or a file chosen in the open dialog
//   clipview --info FILE     prints the header information of FILE
#include <cstdio>

extern "C" {
#include <libavutil/log.h>
}

#include "common/apppaths.h"
#include "dpg.h"
#include "ui/window_main.h"
#include "widgets/toolmain.h"

namespace {

ToolInfo ClipViewInfo() {
  ToolInfo info;
  info.program = QStringLiteral("clipview");
  info.version = QStringLiteral("1.1");
  info.summary = QStringLiteral("plays DPG video files and shows their header information");
  info.usageLines = {QStringLiteral("clipview [FILE]          play FILE (without FILE, an open dialog asks for one)"),
                     QStringLiteral("clipview --info FILE     print the header information of FILE")};
  info.options = {{QStringLiteral("info"), 1, QStringLiteral("FILE"),
                   QStringLiteral("print the header information; exit 1 when FILE is missing, unreadable or no DPG")}};
  info.hasBatch = false;
  info.hasSettings = false;
  info.places = {{QStringLiteral("settings"), CurrentPlaces().settingsFile}};
  return info;
}

void PrintError(const QString& text) {
  std::fputs((QStringLiteral("clipview: ") + text + u'\n').toUtf8().constData(), stderr);
}

int PrintInfo(const CommandLine& cl) {
  if (!cl.positional.isEmpty())
    return UsageError(QStringLiteral("clipview"), QStringLiteral("--info takes one file and no other arguments"));
  const QString path = cl.value(QStringLiteral("info"));
  QString error;
  const QString text = GetDpgInfoText(path, &error);
  if (!error.isEmpty()) {
    PrintError(error);
    return kExitFailed;
  }
  TDpgHeader header;
  int64_t fileSize = 0;
  if (ReadDpgHeader(path, header, fileSize) == 0) {
    // "file not found." or "Error. no DPG file."
    PrintError(path + QStringLiteral(": ") + text);
    return kExitFailed;
  }
  if (const QString reason = WriteToStream(stdout, text.toUtf8()); !reason.isEmpty()) {
    PrintError(path + QStringLiteral(": cannot write the information: ") + reason);
    return kExitFailed;
  }
  return kExitOk;
}

// A second argument is ignored, as the player always did.
int RunWindow(QApplication& app, const CommandLine& cl) {
  TMain window(cl.positional.value(0), SettingsPath());
  window.show();
  return app.exec();
}

}  // namespace

int main(int argc, char** argv) {
  // Damaged streams are reported once by the player, not frame by frame by FFmpeg.
  av_log_set_level(AV_LOG_FATAL);
  return ToolMain(argc, argv, ClipViewInfo(), {QStringLiteral("info")}, PrintInfo, RunWindow);
}
