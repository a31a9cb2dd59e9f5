// SPDX-License-Identifier: MIT
#include "window_info.h"

#include <QTextDocument>
#include <QVBoxLayout>
#include <cmath>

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

void TInfo::ShowText(const QString& text) {
  // The text's lines end in CR LF; the memo shows one line per LF.
  const QString lines = QString(text).replace(QLatin1String("\r\n"), QLatin1String("\n"));
  // Shown at its size before the text comes: a memo filled while smaller
  // keeps the scroll bars it took on then.
  resize(SizeForLines(lines.split(u'\n')));
  show();
  DPGInfoMemo->setPlainText(lines);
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
