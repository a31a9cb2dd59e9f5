// SPDX-License-Identifier: MIT
#include "widgets/boxmessenger.h"

#include <QApplication>
#include <QMessageBox>

#include "widgets/placement.h"

QString BoxMessenger::title() const { return title_.isEmpty() ? qApp->applicationName() : title_; }

// A messenger made without a window (the process-wide one) still shows its
// boxes over the tool's window rather than somewhere on the screen.
QWidget* BoxMessenger::owner() const { return DialogOwner(parent_); }

void BoxMessenger::show(const QString& text) { QMessageBox::information(owner(), title(), text); }

bool BoxMessenger::ask(const QString& text) {
  return QMessageBox::question(owner(), title(), text, QMessageBox::Ok | QMessageBox::Cancel) == QMessageBox::Ok;
}

void BoxMessenger::fatal(const QString& text) {
  QMessageBox::critical(owner(), qApp->applicationName(), text);
  QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
}
