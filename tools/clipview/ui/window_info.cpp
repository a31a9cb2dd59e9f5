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
  DPGInfoMemo->setPlainText(QString(text).replace(QLatin1String("\r\n"), QLatin1String("\n")));
  resize(SizeForText());
}

// Every line whole, without scroll bars, in the memo's font (a Japanese
// Gothic whose Latin letters are wider than the default font's).
QSize TInfo::SizeForText() const {
  const QFontMetrics metrics(DPGInfoMemo->font());
  const QStringList lines = DPGInfoMemo->toPlainText().split(u'\n');
  int widest = 0;
  for (const QString& line : lines) widest = std::max(widest, metrics.horizontalAdvance(line));
  const int margins = 2 * (DPGInfoMemo->frameWidth() + int(std::ceil(DPGInfoMemo->document()->documentMargin())));
  // The cursor's width beside the last letter of the widest line.
  const int cursor = DPGInfoMemo->cursorWidth() + 1;
  return {widest + margins + cursor, int(lines.size()) * metrics.lineSpacing() + margins};
}
