// SPDX-License-Identifier: MIT
#include "widgets/startup.h"

#include <QCoreApplication>
#include <QTimer>
#include <QWindow>
#include <QWidget>

#include "common/mltext.h"
#include "widgets/qtlanguage.h"

namespace {
// How many ticks the sequence waits for the window system to show the main
// window before it goes on regardless (about two seconds).
constexpr int kMaxPlacementWaits = 2000;
}  // namespace

StartupSequence::StartupSequence(QWidget* mainWindow, TSelML::Variant variant, const QString& settingsFileName,
                                 Hooks hooks)
    : QObject(mainWindow), window_(mainWindow), hooks_(std::move(hooks)) {
  timer_ = new QTimer(this);
  timer_->setObjectName(QStringLiteral("StartupTimer"));
  timer_->setInterval(1);
  connect(timer_, &QTimer::timeout, this, &StartupSequence::StartupTimerTimer);
  // The dialog is made with the main window and stays hidden until needed.
  dialog_ = new TSelML(variant, settingsFileName, mainWindow);
  terminate = [this] {
    window_->close();
    QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit, Qt::QueuedConnection);
  };
}

void StartupSequence::arm() { timer_->start(); }

bool StartupSequence::AwaitingWindowPlacement() {
  const QWindow* handle = window_->windowHandle();
  return window_->isVisible() && handle && !handle->isExposed() && ++placementWaits_ < kMaxPlacementWaits;
}

void StartupSequence::StartupTimerTimer() {
  // The start-up's dialogs and messages are centred on the main window, whose
  // place on the screen is known once the window system shows it.
  if (AwaitingWindowPlacement()) return;  // the timer ticks again
  timer_->stop();
  if (hooks_.prepare) hooks_.prepare();
  if (!IsMLTypeSet() && dialog_->exec() != QDialog::Accepted) {
    emit cancelled();
    terminate();
    return;
  }
  ApplyQtTranslations();
  ApplyLanguageFont();
  if (hooks_.settingsAndCaptions) hooks_.settingsAndCaptions();
  done_ = true;
  emit finished();
}
