// SPDX-License-Identifier: MIT
#pragma once
// TInfo: the information window that lists the DPG header under the player.
#include <QPlainTextEdit>
#include <QWidget>

class TInfo : public QWidget {
  Q_OBJECT
 public:
  explicit TInfo(QWidget* owner);
  void ShowText(const QString& text);

 private:
  QPlainTextEdit* DPGInfoMemo;
};
