// SPDX-License-Identifier: MIT
// Pictures of the cardsetup windows for the README, made the way a user sees
// them: the drive window, the main window collapsed and open, and the main
// window during a run, in the language given. Drives are made-up folders
// standing in for a card and a second disk.
//   cardsetup_screens APPDIR OUTDIR en|ja
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QPushButton>
#include <QSemaphore>
#include <QThread>
#include <QTimer>
#include <cstdio>

#include "common/apppaths.h"
#include "common/messages.h"
#include "common/mltext.h"
#include "package.h"
#include "ui/window_drvsel.h"
#include "ui/window_main.h"
#include "support/screens.h"
#include "widgets/startup.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const auto command = ParseScreensCommand(argc, argv, "cardsetup_screens APPDIR OUTDIR en|ja");
  if (!command) return 2;
  const QString appDir = WithTrailingSlash(command->input);
  // Folders named like the mount points of a desktop.
  QDir media(QStringLiteral("/tmp/cardsetup-screens/media"));
  media.removeRecursively();
  media.mkpath(QStringLiteral("."));
  SetSettingsPath(media.filePath(QStringLiteral("cardsetup.ini")));
  const QString card = media.filePath(QStringLiteral("SDCARD")), disk = media.filePath(QStringLiteral("data"));
  QDir().mkpath(card + QStringLiteral("/tessaro2"));
  QDir().mkpath(disk);
  QFile version(card + QStringLiteral("/tessaro2/version.dat"));
  version.open(QIODevice::WriteOnly);
  version.write(QByteArray::fromHex("08000002"));
  version.close();

  RecordingMessenger messages;
  QSemaphore holdRun;
  TMain::Environment env;
  env.appDir = appDir;
  env.checksums = BuiltInManifest();
  env.volumes = [&] {
    constexpr qint64 kGiB = qint64(1) << 30;
    return QList<TDriveInfo>{
        {QStringLiteral("/"), TDriveType::Fixed, QString(), true, false, 256 * kGiB, 120 * kGiB},
        {disk, TDriveType::Fixed, QStringLiteral("DATA"), true, false, 1024 * kGiB, 700 * kGiB},
        {card, TDriveType::Removable, QStringLiteral("SDCARD"), true, true, 8 * kGiB, 6 * kGiB + kGiB / 2}};
  };
  // The run waits here (after its package check) until the picture is taken;
  // the window's own question for the space label goes through.
  env.diskSpace = [&](const QString& root) {
    if (QThread::currentThread() != app.thread()) holdRun.acquire();
    return QueryDiskSpace(root);
  };
  TMain w(env, &messages);
  QObject::connect(w.startup(), &StartupSequence::finished, &w, [&] {
    QTimer::singleShot(500, &w, [&] {
      SaveScreen(w.DrvSel(), command->picture("cardsetup", "drives"));
      w.DrvSel()->BitBtn1->click();
    });
  });
  QObject::connect(&w, &TMain::driveChosen, &w, [&] {
    QTimer::singleShot(200, &w, [&] {
      SaveScreen(&w, command->picture("cardsetup", "main"));
      w.MoreChk->click();
      QTimer::singleShot(200, &w, [&] {
        SaveScreen(&w, command->picture("cardsetup", "open"));
        w.MoreChk->click();
        w.OKBtn->click();
        QTimer::singleShot(500, &w, [&] {
          SaveScreen(&w, command->picture("cardsetup", "run"));
          holdRun.release();
        });
      });
    });
  });
  QObject::connect(&w, &TMain::runFinished, &app, &QCoreApplication::quit, Qt::QueuedConnection);
  w.show();
  const int status = app.exec();
  media.removeRecursively();
  return status;
}
