// SPDX-License-Identifier: MIT
#include "window_main.h"

#include <QApplication>
#include <QBoxLayout>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGridLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

#include "widgets/filedialogs.h"
#include "widgets/named.h"
#include "widgets/runcontroller.h"
#include "widgets/toolwindow.h"

namespace {

// The form's grid: a box is at least 337 x 201 pixels, its label just above
// it; the window grows with its texts (a larger font, a wider face) and is
// never resized by hand.
constexpr int kMemoWidth = 337;
constexpr int kMemoHeight = 201;
constexpr int kMargin = 8;
constexpr int kColumnGap = 7;
constexpr int kLabelGap = 2;  // between a label and its box
constexpr int kRowGap = 15;   // between a box and the label of the next row
const QSize kReloadSize(75, 25);
constexpr int kLabelPixels = 12;
constexpr int kMemoPixels = 13;
const char* const kLabelFamily = "IPAPGothic";  // a Japanese proportional Gothic

void ShowLines(QPlainTextEdit* memo, const QStringList& lines) { memo->setPlainText(lines.join(u'\n')); }

// Narrow and wide letters take the same room: what the boxes need so that
// key names line up. Checked on the glyphs, because Qt reports no fixed pitch
// for some monospaced families (Noto Sans Mono) and "monospace" may resolve
// to a proportional face where no monospaced one is configured.
bool AdvancesAlike(const QFont& font) {
  const QFontMetrics metrics(font);
  return metrics.horizontalAdvance(u'i') == metrics.horizontalAdvance(u'W');
}

// The system's fixed-width font, else the first installed family whose
// glyphs advance alike.
QFont MonospacedFont(int pixels) {
  QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  font.setStyleHint(QFont::TypeWriter);
  font.setPixelSize(pixels);
  if (AdvancesAlike(font)) return font;
  for (const QString& family : QFontDatabase::families()) {
    QFont candidate(family);
    candidate.setPixelSize(pixels);
    if (AdvancesAlike(candidate)) return candidate;
  }
  return font;
}

// A folder given on the command line, or the folder of a file given that is
// not there: the open dialog starts in it.
QString ArgumentFolder(const QStringList& arguments) {
  if (arguments.size() != 1) return {};
  const QFileInfo given(arguments.first());
  return given.isDir() ? given.absoluteFilePath() : given.absolutePath();
}
}  // namespace

TMain::TMain(const EditionInfo& edition, Messenger* messenger, QWidget* parent)
    : QWidget(parent), edition_(edition), frame_(new ToolWindow(this, messenger, edition.title)) {
  setObjectName(QStringLiteral("Main"));
  QFont labelFont(QString::fromLatin1(kLabelFamily));
  labelFont.setPixelSize(kLabelPixels);
  setFont(labelFont);
  CreateControls();
}

// The check's worker uses result_ and error_: it ends before they go.
TMain::~TMain() { frame_->run()->abandon(); }

QLabel* TMain::AddLabel(const char* name) { return Named(new QLabel(this), name); }

QPlainTextEdit* TMain::AddMemo(const char* name) {
  auto* memo = Named(new QPlainTextEdit(this), name);
  memo->setMinimumSize(kMemoWidth, kMemoHeight);
  memo->setFont(MonospacedFont(kMemoPixels));
  memo->setLineWrapMode(QPlainTextEdit::NoWrap);
  memo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  memo->setReadOnly(true);
  return memo;
}

void TMain::CreateControls() {
  SourceLbl = AddLabel("SourceLbl");
  SourceMemo = AddMemo("SourceMemo");
  MissingLbl = AddLabel("MissingLbl");
  MissingMemo = AddMemo("MissingMemo");
  DuplicateLbl = AddLabel("DuplicateLbl");
  DuplicateMemo = AddMemo("DuplicateMemo");
  ConformLbl = AddLabel("ConformLbl");
  ConformMemo = AddMemo("ConformMemo");
  IgnoreLbl = AddLabel("IgnoreLbl");
  IgnoreMemo = AddMemo("IgnoreMemo");
  VersionLbl = AddLabel("VersionLbl");
  FilenameLbl = AddLabel("FilenameLbl");
  // A long path must not widen the window past the boxes; it shows in full
  // as the label's tool tip.
  FilenameLbl->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);

  // Rows 0 and 1: labels and boxes of the first row; row 2 the gap; rows 3
  // and 4 the second row.
  auto* grid = new QGridLayout;
  grid->setHorizontalSpacing(kColumnGap);
  grid->setVerticalSpacing(kLabelGap);
  const struct {
    QLabel* label;
    QPlainTextEdit* memo;
    int row, column;
  } boxes[] = {{SourceLbl, SourceMemo, 0, 0},
               {MissingLbl, MissingMemo, 0, 1},
               {DuplicateLbl, DuplicateMemo, 0, 2},
               {ConformLbl, ConformMemo, 3, 0},
               {IgnoreLbl, IgnoreMemo, 3, 1}};
  for (const auto& box : boxes) {
    grid->addWidget(box.label, box.row, box.column);
    grid->addWidget(box.memo, box.row + 1, box.column);
  }
  grid->addItem(new QSpacerItem(0, kRowGap - 2 * kLabelGap, QSizePolicy::Minimum, QSizePolicy::Fixed), 2, 0);
  if (edition_.hasReload) {
    ReloadBtn = Named(new QPushButton(QStringLiteral("Reload"), this), "ReloadBtn");
    ReloadBtn->setMinimumSize(kReloadSize);
    connect(ReloadBtn, &QPushButton::clicked, this, &TMain::ReloadBtnClick);
    grid->addWidget(ReloadBtn, 4, 2, Qt::AlignLeft | Qt::AlignTop);
  }

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(kMargin, kMargin, kMargin - 1, kMargin - 1);
  layout->setSpacing(0);
  layout->setSizeConstraint(QLayout::SetFixedSize);
  layout->addLayout(grid);
  layout->addSpacing(kRowGap);
  layout->addWidget(VersionLbl);
  layout->addWidget(FilenameLbl);

  OpenDlg =
      Named(new QFileDialog(this, QStringLiteral("Select tessaro language file. / 言語ファイルを指定して下さい。")),
            "OpenDlg");
  OpenDlg->setFileMode(QFileDialog::ExistingFile);
  OpenDlg->setNameFilter(QStringLiteral("Language files (messages.*)"));
}

bool TMain::FormCreate(const QStringList& arguments) {
  qApp->setApplicationDisplayName(edition_.title);
  setWindowTitle(edition_.title);
  VersionLbl->setText(edition_.title);
  SourceLbl->setText(QStringLiteral("Source lines / 原本"));
  ConformLbl->setText(QStringLiteral("Conformed lines / 正しい行"));
  MissingLbl->setText(QStringLiteral("Missing lines / 足りない行"));
  IgnoreLbl->setText(QStringLiteral("Ignore lines / 無視された行"));
  DuplicateLbl->setText(QStringLiteral("Duplicate lines / 重複している行"));
  ShowToolTips();

  const QString path = ChooseFile(arguments);
  if (path.isEmpty()) return false;
  FilenameLbl->setText(QDir::toNativeSeparators(path));
  FilenameLbl->setToolTip(FilenameLbl->text());
  path_ = path;
  RunCheck(path_);
  return true;
}

// What each box holds, in both languages like the captions, on the box and
// its caption.
void TMain::ShowToolTips() {
  const struct {
    QLabel* label;
    QPlainTextEdit* memo;
    QString tip;
  } tips[] = {
      {SourceLbl, SourceMemo, QStringLiteral("Every line of the file, numbered.\nファイルの全行（行番号付き）。")},
      {ConformLbl, ConformMemo, QStringLiteral("Lines whose key the shell reads.\nシェルが読むキーの行。")},
      {MissingLbl, MissingMemo,
       QStringLiteral("Keys the shell reads that the file lacks: add them.\n"
                      "ファイルにない、シェルが読むキー。追加してください。")},
      {IgnoreLbl, IgnoreMemo,
       QStringLiteral("Lines with a key the shell does not know: they are not used.\n"
                      "シェルが知らないキーの行。使われません。")},
      {DuplicateLbl, DuplicateMemo,
       QStringLiteral("Keys given more than once: the first line's number, the repeat's, the key.\n"
                      "二回以上書かれたキー：最初の行番号、重複した行番号、キー。")},
  };
  for (const auto& t : tips) {
    t.label->setToolTip(t.tip);
    t.memo->setToolTip(t.tip);
  }
  if (ReloadBtn)
    ReloadBtn->setToolTip(QStringLiteral("Reads the file again and checks it.\nファイルを読み直して確認します。"));
}

QString TMain::ChooseFile(const QStringList& arguments) {
  if (arguments.size() == 1 && QFileInfo(arguments.first()).isFile()) return arguments.first();
  if (ExecFileDialog(OpenDlg, {}, ArgumentFolder(arguments)) != QDialog::Accepted || OpenDlg->selectedFiles().isEmpty())
    return {};
  return OpenDlg->selectedFiles().first();
}

// The edition's keys in their fixed order; a check never changes them.
const QStringList& TMain::BuildReferenceTable() const { return edition_.keys; }

void TMain::RunCheck(const QString& path) {
  if (checking()) return;
  ShowBoxes(CheckBoxes{});
  if (ReloadBtn) ReloadBtn->setEnabled(false);
  result_.reset();
  error_.clear();
  frame_->run()->start([this, path, &keys = BuildReferenceTable()] { result_ = ::RunCheck(path, keys, &error_); },
                       [this] { CheckEnded(); });
}

bool TMain::checking() const { return frame_->run()->running(); }

void TMain::CheckEnded() {
  if (ReloadBtn) ReloadBtn->setEnabled(true);
  if (result_) {
    ShowBoxes(*result_);
    if (result_->noCarriageReturn) frame_->messenger().error(NoCarriageReturnWarning());
  } else {
    frame_->messenger().error(error_);
  }
  result_.reset();
  emit checked();
}

void TMain::ShowBoxes(const CheckBoxes& boxes) {
  SourceMemo->setPlainText(boxes.Source);
  ShowLines(ConformMemo, boxes.Conformed);
  ShowLines(MissingMemo, boxes.Missing);
  ShowLines(IgnoreMemo, boxes.Ignore);
  ShowLines(DuplicateMemo, boxes.Duplicate);
}

void TMain::ReloadBtnClick() { RunCheck(path_); }

WindowMain LangauditWindow(const EditionInfo& edition) {
  return [edition](QApplication& app, const CommandLine& cl) {
    TMain window(edition);
    if (!window.FormCreate(cl.positional)) return int(kExitOk);
    window.show();
    return app.exec();
  };
}
