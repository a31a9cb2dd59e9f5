// SPDX-License-Identifier: MIT
#include "widgets/completion.h"

#include <QDesktopServices>
#include <QDir>
#include <QUrl>

#include "common/messages.h"
#include "common/mltext.h"
#include "widgets/boxmessenger.h"
#include "widgets/placement.h"

namespace {
// Built on first use and shared by the whole process; while its two functions are empty, the real
// box and file manager are used.
CompletionSeam& Seam() {
  static CompletionSeam seam;
  return seam;
}

void Present(CompletionBox& box) {
  if (Seam().present)
    Seam().present(box);
  else
    box.exec();
}

bool OpenUrl(const QUrl& url) { return Seam().openUrl ? Seam().openUrl(url) : QDesktopServices::openUrl(url); }
}  // namespace

CompletionBox::CompletionBox(QWidget* parent, const Completion& completion)
    : QMessageBox(completion.problems ? QMessageBox::Warning : QMessageBox::Information, ToolShortTitle(),
                  completion.text, QMessageBox::NoButton, DialogOwner(parent)),
      folder_(completion.folder) {
  setObjectName(QStringLiteral("CompletionBox"));
  openFolder_ = addButton(GetMLStr(QStringLiteral("Open folder|フォルダを開く")), QMessageBox::ActionRole);
  openFolder_->setObjectName(QStringLiteral("OpenFolderBtn"));
  ok_ = addButton(QMessageBox::Ok);
  setDefaultButton(ok_);
  // Neither button has a reject role, so Qt would find no escape button by itself and would ignore
  // Escape and the title bar's close.
  setEscapeButton(ok_);
}

void SetCompletionSeam(CompletionSeam seam) { Seam() = std::move(seam); }

void ShowCompletion(QWidget* parent, const Completion& completion, Messenger& messenger) {
  CompletionBox box(parent, completion);
  Present(box);
  // OK, Escape and a presenter that clicks nothing (a null clickedButton()) all end here.
  if (box.clickedButton() != box.openFolderButton()) return;
  // fromLocalFile keeps characters such as # in the path: /out/a#1 stays whole instead of losing 1
  // as a fragment.
  if (!OpenUrl(QUrl::fromLocalFile(completion.folder)))
    messenger.error(Message(QStringLiteral("The folder could not be opened in the file manager.|"
                                           "ファイルマネージャーでフォルダを開けませんでした。"),
                            {QDir::toNativeSeparators(completion.folder)}));
}
