// SPDX-License-Identifier: MIT
#include "window_info.h"

#include <QVBoxLayout>

namespace {
constexpr QSize kInfoSize(317, 224);
}  // namespace

TInfo::TInfo(QWidget* owner) : QWidget(owner, Qt::Tool) {
  setObjectName(QStringLiteral("Info"));
  setWindowTitle(QStringLiteral("Info"));
  resize(kInfoSize);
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
}
