// SPDX-License-Identifier: MIT
#include "widgets/filedialogs.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QEvent>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QIdentityProxyModel>
#include <QLineEdit>
#include <QLocale>

#include "common/pictures.h"
#include "widgets/qtlanguage.h"

namespace {
// Marks a dialog that has run once: from then on it keeps the folder the
// user went to.
const char kUsedProperty[] = "tessaroFileDialogUsed";
// Marks a completion pop-up that a PopupWithoutDialogGuard watches.
const char kGuardedProperty[] = "tessaroPopupGuarded";

// The name field's completer may open its pop-up after the dialog has
// closed: a folder the file system model finishes reading late restarts a
// completion that found nothing before. A pop-up never shows without its
// dialog.
class PopupWithoutDialogGuard : public QObject {
 public:
  PopupWithoutDialogGuard(QFileDialog* dialog, QAbstractItemView* popup) : QObject(popup), dialog_(dialog) {
    popup->installEventFilter(this);
    popup->setProperty(kGuardedProperty, true);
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
    if (!popup->property(kGuardedProperty).toBool()) new PopupWithoutDialogGuard(dialog, popup);
    if (popup->isVisible()) popup->hide();
  }
}

// Qt's own dialog keeps the last answer in its name field, and selecting an
// empty name leaves it there.
void SetNameField(QFileDialog* dialog, const QString& name) {
  dialog->selectFile(name);
  if (auto* field = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) field->setText(name);
}

// Qt's folder model writes the dates in the desktop's locale and calls a
// folder "Folder" in every language: the dialog shows both in the chosen one.
class LanguageFolderModel : public QIdentityProxyModel {
 public:
  using QIdentityProxyModel::QIdentityProxyModel;

  QVariant data(const QModelIndex& index, int role) const override {
    const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel());
    if (role != Qt::DisplayRole || !files) return QIdentityProxyModel::data(index, role);
    const QModelIndex source = mapToSource(index);
    if (index.column() == kTypeColumn && files->isDir(source))
      return JapaneseChosen() ? QStringLiteral("フォルダ") : QStringLiteral("Folder");
    if (index.column() == kDateColumn) return QLocale().toString(files->lastModified(source), QLocale::ShortFormat);
    return QIdentityProxyModel::data(index, role);
  }

 private:
  // The columns of QFileSystemModel.
  static constexpr int kTypeColumn = 2;
  static constexpr int kDateColumn = 3;
};

void ShowInTheChosenLanguage(QFileDialog* dialog) {
  if (!dialog->proxyModel()) dialog->setProxyModel(new LanguageFolderModel(dialog));
  // The side bar names its places ("Computer") when the dialog is made, and
  // a window makes its dialogs before the language is chosen.
  dialog->setSidebarUrls(dialog->sidebarUrls());
}

void StartInFirstFolder(QFileDialog* dialog, const QString& firstFolder) {
  if (dialog->property(kUsedProperty).toBool()) return;
  dialog->setProperty(kUsedProperty, true);
  if (!firstFolder.isEmpty()) dialog->setDirectory(firstFolder);
}
}  // namespace

int ExecFileDialog(QFileDialog* dialog, const QString& name, const QString& firstFolder) {
  StartInFirstFolder(dialog, firstFolder);
  SetNameField(dialog, name);
  ShowInTheChosenLanguage(dialog);
  const int result = dialog->exec();
  HideCompletionPopups(dialog);
  return result;
}

QString PictureDialogFilter() { return QStringLiteral("JPEG or PNG or BMP (%1)").arg(PictureFilePatterns()); }
