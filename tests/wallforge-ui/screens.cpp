// SPDX-License-Identifier: MIT
// Pictures of the wallforge windows for the README, made the way a user sees
// them: the main window idle and during a run held at its third picture, the
// options window and the colour picker, in the language given. The run builds
// the pack of FOLDER in /tmp/wallforge-screens/.
//   wallforge_screens FOLDER OUTDIR en|ja
#include <QApplication>
#include <QDir>
#include <QPushButton>

#include "common/messages.h"
#include "support/screens.h"
#include "ui/window_colorpick.h"
#include "ui/window_main.h"
#include "ui/window_option.h"
#include "widgets/completion.h"
#include "widgets/startup.h"

namespace {
constexpr int kHeldPicture = 3;                   // from 1
constexpr uint32_t kPickerStartColor = 0xFF00FF;  // as the swatch opens it
const QString kWork = QStringLiteral("/tmp/wallforge-screens/");

// A dialog as it looks when open, without its event loop.
void SaveDialog(QWidget* dialog, const QString& path) {
  dialog->show();
  SaveScreen(dialog, path);
  dialog->hide();
}
}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const auto command = ParseScreensCommand(argc, argv, "wallforge_screens FOLDER OUTDIR en|ja");
  if (!command) return 2;
  QDir(kWork).removeRecursively();
  QDir().mkpath(kWork);
  SetSettingsPath(kWork + QStringLiteral("wallforge.ini"));

  RecordingMessenger messages;
  Gate held;
  TMain w(&messages);
  w.packFile = kWork + QStringLiteral("bgpack.dat");
  w.logFile = kWork + QStringLiteral("wallforge.log");
  w.runProgressHook = [&](const BuildProgress& p) {
    // Each of the picture's steps reports it: the first one is held.
    if (p.index == kHeldPicture && !held.reached())
      TakeWhileHeld(&w, held, [&] { SaveScreen(&w, command->picture("wallforge", "run")); });
  };
  QObject::connect(w.startup(), &StartupSequence::finished, &w, [&] {
    // The captions have just taken their language; the window keeps its size,
    // so only a pending layout places the controls anew.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    SaveScreen(&w, command->picture("wallforge", "idle"));
    SaveDialog(w.Option, command->picture("wallforge", "options"));
    w.ColorPick->SetColors(kPickerStartColor);
    SaveDialog(w.ColorPick, command->picture("wallforge", "colorpick"));
    w.DropPaths({command->input});
  });
  // The run's completion box is closed at once: the shots are taken before it.
  SetCompletionSeam({[](CompletionBox& box) { box.okButton()->click(); }, {}});
  QObject::connect(&w, &TMain::jobFinished, &app, &QApplication::quit);
  w.show();
  return app.exec();
}
