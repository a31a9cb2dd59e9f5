// SPDX-License-Identifier: MIT
#pragma once
// Hands every message of a run's worker to the window thread and waits for
// the answer, so that any messenger (a message box, a test recorder) serves
// a worker without locks of its own.
#include <QObject>

#include "common/messages.h"

class WindowThreadMessenger : public Messenger {
 public:
  // context: an object living on the window thread.
  WindowThreadMessenger(Messenger& target, QObject* context) : target_(target), context_(context) {}
  void show(const QString& text) override;
  void error(const QString& text) override;
  bool ask(const QString& text, Answers answers = Answers::OkCancel) override;
  void fatal(const QString& text) override;

 private:
  template <typename F>
  void onWindowThread(F f);

  Messenger& target_;
  QObject* context_;
};
