// SPDX-License-Identifier: MIT
#pragma once
// The report at the end of a window's run: what was written, where, and how
// much, in a message box over the window with an "Open folder" button that
// shows the output's folder in the desktop's file manager.
//
//   ShowCompletion(this, {text, QFileInfo(packFile).absolutePath()}, *messenger_);
//
// The box is titled like every message box, with the tool's short title. A
// run that reported problems says so with the warning icon.
//
// Window tests and the screenshot harness replace how the box is presented
// and how a folder is opened (CompletionSeam), so that they read the box and
// press its buttons without a modal loop or a file manager.
#include <QMessageBox>
#include <QPushButton>
#include <QString>
#include <functional>

class Messenger;
class QUrl;

struct Completion {
  QString text;           // names the output and the counts
  QString folder;         // the folder "Open folder" opens
  bool problems = false;  // the text names problems of the run: the warning icon
};

class CompletionBox : public QMessageBox {
 public:
  CompletionBox(QWidget* parent, const Completion& completion);

  const QString& folder() const { return folder_; }
  QPushButton* openFolderButton() const { return openFolder_; }
  QPushButton* okButton() const { return ok_; }

 private:
  QString folder_;
  QPushButton* openFolder_;
  QPushButton* ok_;
};

struct CompletionSeam {
  // Instead of the modal loop: shows the box, and whatever button it presses
  // (click()) counts as the user's. Unset: exec().
  std::function<void(CompletionBox& box)> present;
  // Instead of QDesktopServices::openUrl; returns whether the folder opened.
  std::function<bool(const QUrl& url)> openUrl;
};
// Replaces the seam for the whole process; {} restores the real one.
void SetCompletionSeam(CompletionSeam seam);

// Shows the box over parent's window and, when "Open folder" is pressed,
// opens the folder; a folder that cannot be opened is reported through
// messenger.
void ShowCompletion(QWidget* parent, const Completion& completion, Messenger& messenger);
