// SPDX-License-Identifier: MIT
#pragma once
// TInfo: the information window that lists the DPG header under the player.
#include <QPlainTextEdit>
#include <QWidget>

class TInfo : public QWidget {
  Q_OBJECT
 public:
  explicit TInfo(QWidget* owner);
  // Shows the window with the text, fitted to it.
  void ShowText(const QString& text);

 private:
  QSize SizeForLines(const QStringList& lines) const;

  QPlainTextEdit* DPGInfoMemo;
};
