// SPDX-License-Identifier: MIT
#include "widgets/boxmessenger.h"

#include <QApplication>
#include <QMessageBox>

#include "widgets/placement.h"

QString ToolShortTitle() { return QCoreApplication::applicationName(); }

// A messenger made without a window (the process-wide one) still shows its
// boxes over the tool's window rather than somewhere on the screen.
QWidget* BoxMessenger::owner() const { return DialogOwner(parent_); }

void BoxMessenger::show(const QString& text) { QMessageBox::information(owner(), ToolShortTitle(), text); }

void BoxMessenger::error(const QString& text) { QMessageBox::critical(owner(), ToolShortTitle(), text); }

bool BoxMessenger::ask(const QString& text, Answers answers) {
  const bool yesNo = answers == Answers::YesNo;
  const QMessageBox::StandardButton accept = yesNo ? QMessageBox::Yes : QMessageBox::Ok;
  const QMessageBox::StandardButton decline = yesNo ? QMessageBox::No : QMessageBox::Cancel;
  return QMessageBox::question(owner(), ToolShortTitle(), text, accept | decline) == accept;
}

void BoxMessenger::fatal(const QString& text) {
  QMessageBox::critical(owner(), ToolShortTitle(), text);
  QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
}
