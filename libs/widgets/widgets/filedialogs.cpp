// SPDX-License-Identifier: MIT
#include "widgets/filedialogs.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QEvent>
#include <QFileDialog>
#include <QLineEdit>

#include "widgets/placement.h"

namespace {
// Marks a dialog that has run once: from then on it keeps the folder the
// user went to.
const char kUsedProperty[] = "tessaroFileDialogUsed";

// The name field's completer may open its pop-up after the dialog has
// closed: a folder the file system model finishes reading late restarts a
// completion that found nothing before. A pop-up never shows without its
// dialog.
class PopupWithoutDialogGuard : public QObject {
 public:
  PopupWithoutDialogGuard(QFileDialog* dialog, QAbstractItemView* popup) : QObject(popup), dialog_(dialog) {
    popup->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Show && !dialog_->isVisible())
      QMetaObject::invokeMethod(static_cast<QWidget*>(watched), &QWidget::hide, Qt::QueuedConnection);
    return false;
  }

 private:
  QFileDialog* dialog_;
};

void HideCompletionPopups(QFileDialog* dialog) {
  for (QCompleter* completer : dialog->findChildren<QCompleter*>()) {
    QAbstractItemView* popup = completer->popup();
    if (!popup) continue;
    if (!popup->findChild<PopupWithoutDialogGuard*>(QString(), Qt::FindDirectChildrenOnly))
      new PopupWithoutDialogGuard(dialog, popup);
    if (popup->isVisible()) popup->hide();
  }
}

// Qt's own dialog keeps the last answer in its name field, and selecting an
// empty name leaves it there.
void SetNameField(QFileDialog* dialog, const QString& name) {
  dialog->selectFile(name);
  if (auto* field = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) field->setText(name);
}

void StartInFirstFolder(QFileDialog* dialog, const QString& firstFolder) {
  if (dialog->property(kUsedProperty).toBool()) return;
  dialog->setProperty(kUsedProperty, true);
  if (!firstFolder.isEmpty()) dialog->setDirectory(firstFolder);
}

// The side bar names its places ("Computer") when the dialog is made, and a
// window makes its dialogs before the language is chosen.
void RenameSidebarPlaces(QFileDialog* dialog) { dialog->setSidebarUrls(dialog->sidebarUrls()); }
}  // namespace

int ExecFileDialog(QFileDialog* dialog, const QString& name, const QString& firstFolder) {
  StartInFirstFolder(dialog, firstFolder);
  SetNameField(dialog, name);
  RenameSidebarPlaces(dialog);
  if (QWidget* parent = dialog->parentWidget()) AwaitWindowPlacement(parent->window());
  const int result = dialog->exec();
  HideCompletionPopups(dialog);
  return result;
}
