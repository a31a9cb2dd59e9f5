// SPDX-License-Identifier: MIT
#pragma once
// The checker's window: the source lines and the four result boxes of one
// language file, the edition's title and the path under test. The partner
// edition has a Reload button that checks the file anew. The check runs on a
// worker (a language file may be large); the window thread only shows it.
#include <QWidget>
#include <optional>

#include "common/messages.h"
#include "edition.h"
#include "langcheck.h"
#include "widgets/toolmain.h"

class QFileDialog;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class ToolWindow;

class TMain : public QWidget {
  Q_OBJECT

 public:
  // Errors go to messenger (message boxes over the window by default).
  explicit TMain(const EditionInfo& edition, Messenger* messenger = nullptr, QWidget* parent = nullptr);
  ~TMain() override;

  // Titles and labels, then the file: the single argument when it names an
  // existing file, else the open dialog. False when the dialog was cancelled;
  // the program then ends without a message.
  bool FormCreate(const QStringList& arguments);

  // Starts the check of the file at path; every box is empty until it ends,
  // then shows its result. When the file cannot be read the error is shown
  // and every box stays empty. Nothing happens while a check is running.
  void RunCheck(const QString& path);
  bool checking() const;

 signals:
  // A check has ended and its result (or its error) is shown.
  void checked();

 private slots:
  void ReloadBtnClick();

 private:
  void CreateControls();
  QLabel* AddLabel(const char* name);
  QPlainTextEdit* AddMemo(const char* name);
  void ShowToolTips();
  QString ChooseFile(const QStringList& arguments);
  const QStringList& BuildReferenceTable() const;
  void CheckEnded();
  void ShowBoxes(const CheckBoxes& boxes);

  EditionInfo edition_;
  ToolWindow* frame_;
  QString path_;
  // Written by the worker, read once it has ended.
  std::optional<CheckBoxes> result_;
  QString error_;

  QLabel *SourceLbl, *MissingLbl, *DuplicateLbl, *ConformLbl, *IgnoreLbl, *VersionLbl, *FilenameLbl;
  QPlainTextEdit *SourceMemo, *MissingMemo, *DuplicateMemo, *ConformMemo, *IgnoreMemo;
  QPushButton* ReloadBtn = nullptr;
  QFileDialog* OpenDlg;
};

// The window entry of one edition: checks the single argument, or a file
// chosen in the open dialog (a cancelled dialog ends the program at once).
WindowMain LangauditWindow(const EditionInfo& edition);
