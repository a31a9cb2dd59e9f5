#include "widgets/boxmessenger.h"

#include <QApplication>
#include <QMessageBox>

QString BoxMessenger::title() const { return title_.isEmpty() ? qApp->applicationName() : title_; }

void BoxMessenger::show(const QString& text) { QMessageBox::information(parent_, title(), text); }

bool BoxMessenger::ask(const QString& text) {
  return QMessageBox::question(parent_, title(), text, QMessageBox::Ok | QMessageBox::Cancel) == QMessageBox::Ok;
}

void BoxMessenger::fatal(const QString& text) {
  QMessageBox::critical(parent_, qApp->applicationName(), text);
  QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
}
