// SPDX-License-Identifier: MIT
#pragma once
// Runs one of the tools as a script would: without any display, so that a
// batch or report path that reached for a window would fail here.
#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

struct HeadlessRun {
  bool finished = false;    // ended within the time given
  bool normalExit = false;  // ended by itself, not by a signal
  int exitCode = -1;
  QByteArray out, err;
};

inline HeadlessRun RunHeadless(const QString& program, const QStringList& args, int timeoutMs,
                               const QString& workingDir = {}) {
  QProcess process;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.remove(QStringLiteral("DISPLAY"));
  env.remove(QStringLiteral("WAYLAND_DISPLAY"));
  env.remove(QStringLiteral("QT_QPA_PLATFORM"));
  process.setProcessEnvironment(env);
  if (!workingDir.isEmpty()) process.setWorkingDirectory(workingDir);
  process.start(program, args);
  HeadlessRun run;
  run.finished = process.waitForFinished(timeoutMs);
  run.normalExit = process.exitStatus() == QProcess::NormalExit;
  run.exitCode = process.exitCode();
  run.out = process.readAllStandardOutput();
  run.err = process.readAllStandardError();
  return run;
}
