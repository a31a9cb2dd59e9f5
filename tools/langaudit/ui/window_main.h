#pragma once
// The checker's window: the source lines and the four result boxes of one
// language file, the edition's title and the path under test. The partner
// edition has a Reload button that checks the file anew.
#include <QWidget>

#include "common/messages.h"
#include "edition.h"

struct CheckBoxes;
class QFileDialog;
class QLabel;
class QPlainTextEdit;
class QPushButton;

class TMain : public QWidget {
  Q_OBJECT

 public:
  // Errors go to messenger (the application's message boxes by default).
  explicit TMain(const EditionInfo& edition, Messenger* messenger = nullptr, QWidget* parent = nullptr);

  // Titles and labels, then the file: the single argument when it names an
  // existing file, else the open dialog. False when the dialog was cancelled;
  // the program then ends without a message.
  bool FormCreate(const QStringList& arguments);

  // Checks the file at path and fills the five boxes; when the file cannot be
  // read the error is shown and every box stays empty.
  void RunCheck(const QString& path);

 private slots:
  void ReloadBtnClick();

 private:
  void CreateControls();
  QLabel* AddLabel(const char* name, int left, int top);
  QPlainTextEdit* AddMemo(const char* name, int left, int top);
  QString ChooseFile(const QStringList& arguments);
  const QStringList& BuildReferenceTable() const;
  void ShowBoxes(const CheckBoxes& boxes);

  EditionInfo edition_;
  Messenger& messenger_;
  QString path_;

  QLabel *SourceLbl, *MissingLbl, *DuplicateLbl, *ConformLbl, *IgnoreLbl, *VersionLbl, *FilenameLbl;
  QPlainTextEdit *SourceMemo, *MissingMemo, *DuplicateMemo, *ConformMemo, *IgnoreMemo;
  QPushButton* ReloadBtn = nullptr;
  QFileDialog* OpenDlg;
};
