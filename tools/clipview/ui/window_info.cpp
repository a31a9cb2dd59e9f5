// SPDX-License-Identifier: MIT
#include "window_info.h"

#include <QScreen>
#include <QTextDocument>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "widgets/placement.h"

TInfo::TInfo(QWidget* owner) : QWidget(owner, Qt::Tool) {
  setObjectName(QStringLiteral("Info"));
  setWindowTitle(QStringLiteral("Info"));
  DPGInfoMemo = new QPlainTextEdit(this);
  DPGInfoMemo->setObjectName(QStringLiteral("DPGInfoMemo"));
  DPGInfoMemo->setReadOnly(true);
  DPGInfoMemo->setLineWrapMode(QPlainTextEdit::NoWrap);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(DPGInfoMemo);
}

QPoint InfoWindowPlace(const QRect& player, const QSize& info, const QRect& screen) {
  const QPoint under(player.left(), player.top() + player.height());
  for (const QPoint place : {under, QPoint(player.left() + player.width(), player.top()),
                             QPoint(player.left() - info.width(), player.top())})
    if (screen.contains(QRect(place, info))) return place;
  // A window larger than the screen keeps its top-left corner on it.
  return {std::max(screen.left(), std::min(under.x(), screen.left() + screen.width() - info.width())),
          std::max(screen.top(), std::min(under.y(), screen.top() + screen.height() - info.height()))};
}

void TInfo::ShowText(const QString& text, const QWidget& player) {
  // The text's lines end in CR LF; the memo shows one line per LF.
  const QString lines = QString(text).replace(QLatin1String("\r\n"), QLatin1String("\n"));
  const QSize size = SizeForLines(lines.split(u'\n'));
  // Before it is first shown the window's frame is not known: the player's
  // frame stands for it, so that the frame, not only the text, lies where
  // the place is, and never over the player's status bar.
  const QRect playerFrame = player.frameGeometry();
  const QMargins frame(player.geometry().left() - playerFrame.left(), player.geometry().top() - playerFrame.top(),
                       playerFrame.right() - player.geometry().right(),
                       playerFrame.bottom() - player.geometry().bottom());
  const QPoint place = InfoWindowPlace(playerFrame, size.grownBy(frame), player.screen()->availableGeometry());
  // Shown at its size before the text comes: a memo filled while smaller
  // keeps the scroll bars it took on then.
  setGeometry(QRect(place + QPoint(frame.left(), frame.top()), size));
  show();
  DPGInfoMemo->setPlainText(lines);
  // A window manager that frames it otherwise: the frame goes to the place.
  AwaitWindowPlacement(this);
  if (frameGeometry().topLeft() != place) move(place);
}

// Every line whole, without scroll bars, in the memo's font.
QSize TInfo::SizeForLines(const QStringList& lines) const {
  const QFontMetrics metrics(DPGInfoMemo->font());
  int widest = 0;
  for (const QString& line : lines) widest = std::max(widest, metrics.horizontalAdvance(line));
  const int margins = 2 * (DPGInfoMemo->frameWidth() + int(std::ceil(DPGInfoMemo->document()->documentMargin())));
  // Room for the cursor beside the widest line and under the last one.
  const int cursor = DPGInfoMemo->cursorWidth() + 1;
  return {widest + margins + cursor, int(lines.size()) * metrics.lineSpacing() + margins + cursor};
}
