// SPDX-License-Identifier: MIT
#pragma once
// While a CompletionRecorder lives, completion boxes are not shown: each
// box's text and folder is recorded, the button the test chose is pressed,
// and the folder the file manager would open is recorded instead of opened.
#include <QAbstractButton>
#include <QList>
#include <QStringList>
#include <QUrl>
#include <functional>

#include "widgets/completion.h"

class CompletionRecorder {
 public:
  CompletionRecorder() {
    SetCompletionSeam({[this](CompletionBox& box) { Present(box); },
                       [this](const QUrl& url) {
                         opened << url;
                         return openSucceeds;
                       }});
  }
  ~CompletionRecorder() { SetCompletionSeam({}); }
  CompletionRecorder(const CompletionRecorder&) = delete;
  CompletionRecorder& operator=(const CompletionRecorder&) = delete;

  QStringList texts;               // every box's text, in order
  QStringList folders;             // every box's folder, in order
  QList<QMessageBox::Icon> icons;  // every box's icon, in order
  QList<QUrl> opened;              // what "Open folder" asked the file manager to open
  bool pressOpenFolder = false;
  bool openSucceeds = true;
  // Called with each box before its button is pressed (the window as it
  // stands under the box).
  std::function<void(CompletionBox&)> onShow;

 private:
  void Present(CompletionBox& box) {
    if (onShow) onShow(box);
    texts << box.text();
    folders << box.folder();
    icons << box.icon();
    (pressOpenFolder ? box.openFolderButton() : box.okButton())->click();
  }
};
