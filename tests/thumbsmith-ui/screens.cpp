// SPDX-License-Identifier: MIT
// Pictures of the thumbsmith window for the README, made the way a user sees
// it: idle, during a run held at its third entry, and the completion box at
// its end, in the language given.
// The run makes the cache file of FOLDER.
//   thumbsmith_screens FOLDER OUTDIR en|ja
#include <QApplication>
#include <QDir>
#include <QPushButton>

#include "common/messages.h"
#include "support/screens.h"
#include "ui/window_main.h"
#include "widgets/completion.h"
#include "widgets/startup.h"

namespace {
constexpr int kHeldEntry = 3;  // from 1
}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const auto command = ParseScreensCommand(argc, argv, "thumbsmith_screens FOLDER OUTDIR en|ja");
  if (!command) return 2;
  QDir().mkpath(QStringLiteral("/tmp/thumbsmith-screens"));
  SetSettingsPath(QStringLiteral("/tmp/thumbsmith-screens/thumbsmith.ini"));

  RecordingMessenger messages;
  Gate held;
  TMain w(ToolDataDir(QStringLiteral("thumbsmith")), &messages);
  w.progressHook = [&](const ThumbProgress& p) {
    if (p.index + 1 == kHeldEntry)
      TakeWhileHeld(&w, held, [&] { SaveScreen(&w, command->picture("thumbsmith", "run")); });
  };
  QObject::connect(w.startup(), &StartupSequence::finished, &w, [&] {
    SaveScreen(&w, command->picture("thumbsmith", "idle"));
    w.FilesDropped({command->input});
  });
  SetCompletionSeam({[&](CompletionBox& box) {
                       box.show();
                       QApplication::processEvents();
                       SaveScreen(&box, command->picture("thumbsmith", "done"));
                       box.okButton()->click();
                     },
                     {}});
  QObject::connect(&w, &TMain::runFinished, &app, &QApplication::quit);
  w.show();
  return app.exec();
}
