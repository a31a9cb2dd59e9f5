// SPDX-License-Identifier: MIT
#pragma once
// The window face of the message interface: message boxes over a parent
// window, shown on the window thread. A run's worker reaches it through a
// WindowThreadMessenger.
#include <QPointer>
#include <QWidget>

#include "common/messages.h"

class BoxMessenger : public Messenger {
 public:
  explicit BoxMessenger(QWidget* parent = nullptr, QString title = {}) : parent_(parent), title_(std::move(title)) {}
  void setTitle(const QString& title) { title_ = title; }

  void show(const QString& text) override;
  void error(const QString& text) override;
  bool ask(const QString& text, Answers answers = Answers::OkCancel) override;
  // Shows the message, then asks the application to quit; the caller goes on
  // until control returns to the event loop.
  void fatal(const QString& text) override;

 private:
  QString title() const;
  QWidget* owner() const;

  QPointer<QWidget> parent_;
  QString title_;
};
