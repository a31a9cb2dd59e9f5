// SPDX-License-Identifier: MIT
#include "widgets/filedialogs.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QFileDialog>
#include <QLineEdit>

namespace {
void HideCompletionPopups(QFileDialog* dialog) {
  for (QCompleter* completer : dialog->findChildren<QCompleter*>())
    if (QAbstractItemView* popup = completer->popup(); popup && popup->isVisible()) popup->hide();
}

// Qt's own dialog keeps the last answer in its name field, and selecting an
// empty name leaves it there.
void SetNameField(QFileDialog* dialog, const QString& name) {
  dialog->selectFile(name);
  if (auto* field = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) field->setText(name);
}
}  // namespace

int ExecFileDialog(QFileDialog* dialog, const QString& name) {
  SetNameField(dialog, name);
  const int result = dialog->exec();
  HideCompletionPopups(dialog);
  return result;
}
