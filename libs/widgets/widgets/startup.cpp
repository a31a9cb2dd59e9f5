#include "widgets/startup.h"

#include <QCoreApplication>
#include <QTimer>
#include <QWidget>

#include "common/mltext.h"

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

void StartupSequence::StartupTimerTimer() {
  timer_->stop();
  if (hooks_.prepare) hooks_.prepare();
  if (!IsMLTypeSet() && dialog_->exec() != QDialog::Accepted) {
    emit cancelled();
    terminate();
    return;
  }
  if (hooks_.settingsAndCaptions) hooks_.settingsAndCaptions();
  done_ = true;
  emit finished();
}
