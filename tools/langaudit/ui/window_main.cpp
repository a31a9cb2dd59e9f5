#include "window_main.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

#include "langcheck.h"
#include "widgets/filedialogs.h"

namespace {

constexpr int kClientWidth = 1040;
constexpr int kClientHeight = 511;
constexpr int kMemoWidth = 337;
constexpr int kMemoHeight = 201;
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

}  // namespace

TMain::TMain(const EditionInfo& edition, Messenger* messenger, QWidget* parent)
    : QWidget(parent), edition_(edition), messenger_(messenger ? *messenger : AppMessenger()) {
  setObjectName(QStringLiteral("Main"));
  setFixedSize(kClientWidth, kClientHeight);
  QFont labelFont(QString::fromLatin1(kLabelFamily));
  labelFont.setPixelSize(kLabelPixels);
  setFont(labelFont);
  CreateControls();
}

QLabel* TMain::AddLabel(const char* name, int left, int top) {
  auto* label = new QLabel(this);
  label->setObjectName(QString::fromLatin1(name));
  label->move(left, top);
  return label;
}

QPlainTextEdit* TMain::AddMemo(const char* name, int left, int top) {
  auto* memo = new QPlainTextEdit(this);
  memo->setObjectName(QString::fromLatin1(name));
  memo->setGeometry(left, top, kMemoWidth, kMemoHeight);
  memo->setFont(MonospacedFont(kMemoPixels));
  memo->setLineWrapMode(QPlainTextEdit::NoWrap);
  memo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  memo->setReadOnly(true);
  return memo;
}

void TMain::CreateControls() {
  SourceLbl = AddLabel("SourceLbl", 8, 8);
  SourceMemo = AddMemo("SourceMemo", 8, 24);
  MissingLbl = AddLabel("MissingLbl", 352, 8);
  MissingMemo = AddMemo("MissingMemo", 352, 24);
  DuplicateLbl = AddLabel("DuplicateLbl", 696, 8);
  DuplicateMemo = AddMemo("DuplicateMemo", 696, 24);
  ConformLbl = AddLabel("ConformLbl", 8, 240);
  ConformMemo = AddMemo("ConformMemo", 8, 256);
  IgnoreLbl = AddLabel("IgnoreLbl", 352, 240);
  IgnoreMemo = AddMemo("IgnoreMemo", 352, 256);
  if (edition_.hasReload) {
    ReloadBtn = new QPushButton(QStringLiteral("Reload"), this);
    ReloadBtn->setObjectName(QStringLiteral("ReloadBtn"));
    ReloadBtn->setGeometry(704, 256, 75, 25);
    connect(ReloadBtn, &QPushButton::clicked, this, &TMain::ReloadBtnClick);
  }
  VersionLbl = AddLabel("VersionLbl", 8, 472);
  FilenameLbl = AddLabel("FilenameLbl", 8, 488);

  OpenDlg = new QFileDialog(this, QStringLiteral("Select tessaro language file. / 言語ファイルを指定して下さい。"));
  OpenDlg->setObjectName(QStringLiteral("OpenDlg"));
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
  for (QLabel* label : {SourceLbl, ConformLbl, MissingLbl, IgnoreLbl, DuplicateLbl, VersionLbl}) label->adjustSize();

  const QString path = ChooseFile(arguments);
  if (path.isEmpty()) return false;
  FilenameLbl->setText(QDir::toNativeSeparators(path));
  FilenameLbl->adjustSize();
  path_ = path;
  RunCheck(path_);
  return true;
}

QString TMain::ChooseFile(const QStringList& arguments) {
  if (arguments.size() == 1 && QFileInfo(arguments.first()).isFile()) return arguments.first();
  if (ExecFileDialog(OpenDlg) != QDialog::Accepted || OpenDlg->selectedFiles().isEmpty()) return {};
  return OpenDlg->selectedFiles().first();
}

// The edition's keys in their fixed order; a check never changes them.
const QStringList& TMain::BuildReferenceTable() const { return edition_.keys; }

void TMain::RunCheck(const QString& path) {
  QString error;
  const auto boxes = ::RunCheck(path, BuildReferenceTable(), &error);
  ShowBoxes(boxes.value_or(CheckBoxes{}));
  if (!boxes) messenger_.show(error);
}

void TMain::ShowBoxes(const CheckBoxes& boxes) {
  SourceMemo->setPlainText(boxes.Source);
  ShowLines(ConformMemo, boxes.Conformed);
  ShowLines(MissingMemo, boxes.Missing);
  ShowLines(IgnoreMemo, boxes.Ignore);
  ShowLines(DuplicateMemo, boxes.Duplicate);
}

void TMain::ReloadBtnClick() { RunCheck(path_); }
