// SPDX-License-Identifier: MIT
#pragma once
// What the <tool>_screens programs share: their command line
// (INPUT OUTDIR en|ja), the pictures' names, saving a window as the user
// sees it, and taking a picture while a run's worker stands still.
#include <QApplication>
#include <QWidget>
#include <cstdio>
#include <functional>
#include <optional>

#include "common/apppaths.h"
#include "common/mltext.h"
#include "support/gate.h"

struct ScreensCommand {
  QString input;   // the folder the pictured run works on (or the program's folder)
  QString outDir;  // ends in "/"
  QString lang;    // "en" or "ja"

  // OUTDIR/<tool>-<shot>-<lang>.png
  QString picture(const char* tool, const char* shot) const {
    return outDir + QLatin1String(tool) + u'-' + QLatin1String(shot) + u'-' + lang + QStringLiteral(".png");
  }
};

// The command line, with the language it names set; nullopt after the usage
// line on standard error.
inline std::optional<ScreensCommand> ParseScreensCommand(int argc, char** argv, const char* usage) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s\n", usage);
    return std::nullopt;
  }
  ScreensCommand command{QString::fromLocal8Bit(argv[1]), WithTrailingSlash(QString::fromLocal8Bit(argv[2])),
                         QString::fromLatin1(argv[3])};
  SetMLType(command.lang == u"ja" ? kMLJapanese : kMLEnglish);
  return command;
}

inline void SaveScreen(QWidget* window, const QString& path) {
  window->grab().save(path);
  std::printf("%s\n", qPrintable(path));
}

// On a run's worker: take() runs on the window thread (after what the worker
// posted before), and the worker goes on once it has.
inline void TakeWhileHeld(QObject* window, Gate& gate, std::function<void()> take) {
  QMetaObject::invokeMethod(
      window,
      [&gate, take] {
        take();
        gate.open();
      },
      Qt::QueuedConnection);
  gate.pass();
}
