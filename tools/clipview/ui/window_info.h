// SPDX-License-Identifier: MIT
#pragma once
// TInfo: the information window that lists the DPG header under the player.
#include <QPlainTextEdit>
#include <QWidget>

class TInfo : public QWidget {
  Q_OBJECT
 public:
  explicit TInfo(QWidget* owner);
  // Shows the text and fits the window to it.
  void ShowText(const QString& text);

 private:
  QSize SizeForText() const;

  QPlainTextEdit* DPGInfoMemo;
};
