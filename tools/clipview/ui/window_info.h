// SPDX-License-Identifier: MIT
#pragma once
// TInfo: the information window that lists the DPG header under the player.
#include <QPlainTextEdit>
#include <QWidget>

// Where the information window's frame goes (its top-left corner), given
// the player's frame, the information window's frame size and the screen's
// free area: directly under the player at its left edge when it is wholly
// on the screen there; else beside the player, right then left, at its top;
// else as near the place under the player as the screen allows.
QPoint InfoWindowPlace(const QRect& player, const QSize& info, const QRect& screen);

class TInfo : public QWidget {
  Q_OBJECT
 public:
  explicit TInfo(QWidget* owner);
  // Shows the window with the text, fitted to it, placed by InfoWindowPlace
  // next to the player window on the player's screen.
  void ShowText(const QString& text, const QWidget& player);

 private:
  QSize SizeForLines(const QStringList& lines) const;

  QPlainTextEdit* DPGInfoMemo;
};
