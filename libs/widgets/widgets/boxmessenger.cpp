#include "widgets/boxmessenger.h"

#include <QApplication>
#include <QMessageBox>
#include <QThread>

template <typename F>
auto BoxMessenger::onWindowThread(F f) {
  using R = decltype(f());
  if (QThread::currentThread() == qApp->thread()) return f();
  R result{};
  QMetaObject::invokeMethod(qApp, [&] { result = f(); }, Qt::BlockingQueuedConnection);
  return result;
}

void BoxMessenger::show(const QString& text) {
  onWindowThread([&] {
    QMessageBox::information(parent_, title_.isEmpty() ? qApp->applicationName() : title_, text);
    return 0;
  });
}

bool BoxMessenger::ask(const QString& text) {
  return onWindowThread([&] {
    return QMessageBox::question(parent_, title_.isEmpty() ? qApp->applicationName() : title_, text,
                                 QMessageBox::Ok | QMessageBox::Cancel) == QMessageBox::Ok;
  });
}

void BoxMessenger::fatal(const QString& text) {
  onWindowThread([&] {
    QMessageBox::critical(parent_, qApp->applicationName(), text);
    QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
    return 0;
  });
}
