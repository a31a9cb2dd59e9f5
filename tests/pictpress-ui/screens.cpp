// SPDX-License-Identifier: MIT
// Pictures of the pictpress windows for the README, made the way a user sees
// them: the main window idle and during a run held at the third picture of
// FOLDER, and the image options window, in the language given. The run
// writes its package into /tmp/pictpress-screens-run/out/.
//   pictpress_screens FOLDER OUTDIR en|ja
#include <QApplication>
#include <QDir>
#include <QFile>

#include "common/messages.h"
#include "support/screens.h"
#include "ui/window_imgopt.h"
#include "ui/window_main.h"
#include "widgets/startup.h"

namespace {
constexpr int kHeldPicture = 3;  // from 1, in the first folder
const QString kWork = QStringLiteral("/tmp/pictpress-screens-run/");

// A settings file whose output folder is in the work folder.
void WriteSettings() {
  QDir(kWork).removeRecursively();
  QDir().mkpath(kWork + QStringLiteral("out"));
  QFile ini(kWork + QStringLiteral("pictpress.ini"));
  ini.open(QIODevice::WriteOnly);
  ini.write(("[System]\r\nOutputPath=" + kWork + "out/\r\n").toUtf8());
  SetSettingsPath(ini.fileName());
}
}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const auto command = ParseScreensCommand(argc, argv, "pictpress_screens FOLDER OUTDIR en|ja");
  if (!command) return 2;
  WriteSettings();

  RecordingMessenger messages;
  Gate held;
  TMain w(CommandLine(), &messages);
  w.runProgressHook = [&](const RunProgress& p) {
    if (p.folderIndex == 0 && p.pictureIndex == kHeldPicture)
      TakeWhileHeld(&w, held, [&] { SaveScreen(&w, command->picture("pictpress", "run")); });
  };
  QObject::connect(w.startup(), &StartupSequence::finished, &w, [&] {
    SaveScreen(&w, command->picture("pictpress", "idle"));
    w.MenuOptImageClick();
    SaveScreen(w.ImgOpt, command->picture("pictpress", "imgopt"));
    w.ImgOpt->close();
    w.AddFolder(command->input);
    w.StartBtnClick();
  });
  QObject::connect(&w, &TMain::runFinished, &app, &QApplication::quit);
  w.show();
  return app.exec();
}
