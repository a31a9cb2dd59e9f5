// SPDX-License-Identifier: MIT
#include "widgets/windowthreadmessenger.h"

#include <QThread>

// Runs each target call on the window thread while the caller waits. A caller already on that
// thread calls directly, since a blocking queued call to itself would deadlock.
template <typename F>
void WindowThreadMessenger::onWindowThread(F f) {
  if (QThread::currentThread() == context_->thread())
    f();
  else
    QMetaObject::invokeMethod(context_, f, Qt::BlockingQueuedConnection);
}

void WindowThreadMessenger::show(const QString& text) {
  onWindowThread([&] { target_.show(text); });
}

void WindowThreadMessenger::error(const QString& text) {
  onWindowThread([&] { target_.error(text); });
}

bool WindowThreadMessenger::ask(const QString& text, Answers answers) {
  bool answer = false;
  // Capturing answer by reference works because the call blocks until it is set.
  onWindowThread([&] { answer = target_.ask(text, answers); });
  return answer;
}

void WindowThreadMessenger::fatal(const QString& text) {
  onWindowThread([&] { target_.fatal(text); });
}
