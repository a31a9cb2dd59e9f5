// SPDX-License-Identifier: MIT
#pragma once
// Answers a modal dialog once its nested event loop shows it: the test asks
// for the answer before the call that opens the dialog, which returns only
// when the dialog is closed.
#include <QObject>
#include <QTimer>
#include <QWidget>
#include <functional>

inline void WhenShown(QWidget* dialog, std::function<void()> answer) {
  auto* poll = new QTimer(dialog);
  QObject::connect(poll, &QTimer::timeout, dialog, [poll, dialog, answer] {
    if (!dialog->isVisible()) return;
    poll->stop();
    poll->deleteLater();
    answer();
  });
  poll->start(5);
}
