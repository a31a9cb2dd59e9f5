// SPDX-License-Identifier: MIT
#pragma once
// The window face of the message interface: message boxes over a parent
// window, shown on the window thread. A run's worker reaches it through a
// WindowThreadMessenger.
#include <QPointer>
#include <QWidget>

#include "common/messages.h"

// The title of every message box of a tool: its short title, the program's
// name ("pictpress"). A box's title bar is narrow; the long title
// ("pictpress Version 1.1 test1") stays on the main window, whose title bar
// has room for it.
QString ToolShortTitle();

class BoxMessenger : public Messenger {
 public:
  explicit BoxMessenger(QWidget* parent = nullptr) : parent_(parent) {}

  void show(const QString& text) override;
  void error(const QString& text) override;
  bool ask(const QString& text, Answers answers = Answers::OkCancel) override;
  // Shows the message, then asks the application to quit; the caller goes on
  // until control returns to the event loop.
  void fatal(const QString& text) override;

 private:
  QWidget* owner() const;

  QPointer<QWidget> parent_;
};
