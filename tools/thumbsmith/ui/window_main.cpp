// SPDX-License-Identifier: MIT
#include "ui/window_main.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "common/apppaths.h"
#include "common/cli.h"
#include "common/inifile.h"
#include "common/mltext.h"
#include "ui/dropreport.h"
#include "widgets/completion.h"
#include "widgets/mlcaption.h"
#include "widgets/runcontroller.h"
#include "widgets/named.h"
#include "widgets/startup.h"
#include "widgets/toolwindow.h"

namespace {
const QString kAppTitle = QStringLiteral("Thumbnail icon maker for Tessaro2.");
const QString kDropPrompt = QStringLiteral(
    "Please drag and drop target folder.|画像ファイルの入ったフォルダをドラッグ＆ドロップしてください。");
// Both languages' file names stand in one string; LoadReadme lets GetMLStr choose before it builds
// the path.
const QString kReadmeFile = QStringLiteral("readme_eng.txt|readme_jpn.txt");
constexpr QSize kWindowSize(520, 400);
// Dropped paths longer than this are not taken (the drop handler's buffer).
constexpr int kMaxDroppedPath = 1024;
}  // namespace

// The controls are built before the start-up and the drop handler are set up, because both
// callbacks use them. The command line's folders are only handed to frame_ here, and arming the
// start-up comes last, when all it needs is in place.
TMain::TMain(const QString& dataDir, Messenger* messenger, const QStringList& folders, QWidget* parent)
    : QWidget(parent), dataDir_(WithTrailingSlash(dataDir)), frame_(new ToolWindow(this, messenger, kAppTitle)) {
  setObjectName(QStringLiteral("Main"));
  // A fixed window with the system menu only.
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowCloseButtonHint);
  buildControls();
  frame_->makeStartup(TSelML::Variant::Standard, ProgramName() + QStringLiteral(".ini"),
                      {{}, [this] { StartupTimerTimer(); }});
  setWindowTitle(kAppTitle);
  // The second callback tells the frame whether a drop may be taken, which is not the case while a
  // run is going.
  frame_->takeDrops([this](const QStringList& paths) { FilesDropped(paths); }, [this] { return !running(); });
  frame_->takeArguments(folders);
  frame_->startup()->arm();
}

// The worker's job and the calls it posts capture this, so the run is abandoned before the members
// they use are destroyed.
TMain::~TMain() { frame_->run()->abandon(); }

StartupSequence* TMain::startup() const { return frame_->startup(); }

bool TMain::running() const { return frame_->run()->running(); }

bool TMain::cancelRequested() const { return frame_->run()->cancelled(); }

void TMain::buildControls() {
  DDLbl = Named(new QLabel(kDropPrompt, this), "DDLbl");
  LargeThumbChk =
      Named(new QCheckBox(QStringLiteral("Include large thumbnail too.|大きめのサムネイルも追加する。"), this),
            "LargeThumbChk");
  // This is only the state until LoadSettings puts the stored choice in its place.
  LargeThumbChk->setChecked(true);
  PrgBar = Named(new QProgressBar(this), "PrgBar");
  // A range of 0 to 0 would make Qt show a moving busy bar, so the idle bar gets a maximum of 1.
  PrgBar->setRange(0, 1);
  PrgBar->setValue(0);
  PrgBar->setTextVisible(false);
  CancelBtn = Named(new QPushButton(QStringLiteral("Cancel|キャンセル"), this), "CancelBtn");
  CancelBtn->setEnabled(false);
  connect(CancelBtn, &QPushButton::clicked, this, &TMain::CancelBtnClick);
  ReadmeMemo = Named(new QPlainTextEdit(this), "ReadmeMemo");
  ReadmeMemo->setReadOnly(true);
  ReadmeMemo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  ReadmeMemo->setLineWrapMode(QPlainTextEdit::WidgetWidth);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(DDLbl);
  layout->addWidget(LargeThumbChk);
  auto* progressRow = new QHBoxLayout;
  progressRow->addWidget(PrgBar, 1);
  progressRow->addWidget(CancelBtn);
  layout->addLayout(progressRow);
  layout->addWidget(ReadmeMemo, 1);  // stretched to the bottom of the window
  setFixedSize(kWindowSize);
}

// The captions were created with both languages in one string, and SetMLCaption deals with them
// here, once the window exists. The memo is cleared first, so a readme that can't be read leaves
// it empty beside the error message.
void TMain::StartupTimerTimer() {
  ReadmeMemo->clear();
  LoadSettings();
  SetMLCaption(DDLbl);
  SetMLCaption(LargeThumbChk);
  SetMLCaption(CancelBtn);
  SetToolTips();
  LoadReadme();
}

void TMain::SetToolTips() {
  LargeThumbChk->setToolTip(GetMLStr(QStringLiteral(
      "Besides the 48x32 icon, store a 64x48 picture of each entry for the shell's larger view (a larger file).|"
      "48x32 のアイコンのほかに、大きい表示用の 64x48 の画像も保存します（ファイルは大きくなります）。")));
  CancelBtn->setToolTip(GetMLStr(
      QStringLiteral("Stop after the current picture; that folder keeps its older file and later folders are left.|"
                     "現在の画像の後で中止します。そのフォルダの以前のファイルは残り、後のフォルダは処理しません。")));
  PrgBar->setToolTip(
      GetMLStr(QStringLiteral("The pictures of the folder being done.|作成中のフォルダの画像の進み具合です。")));
}

void TMain::LoadSettings() {
  const ThumbSettings s = ThumbSettingsTable().load(IniFile(SettingsPath()));
  LargeThumbChk->setChecked(s.LargeThumb);
  // closeEvent saves only when this is set. A window closed before its start-up has run would
  // otherwise write the check box's initial state over the user's stored choice.
  settingsLoaded_ = true;
}

void TMain::SaveSettings() {
  IniFile ini(SettingsPath());
  ThumbSettingsTable().save({LargeThumbChk->isChecked()}, ini);
  QString error;
  // A failed save is only reported; closeEvent still accepts the close afterwards.
  if (!ini.save(&error)) frame_->messenger().error(error);
}

void TMain::LoadReadme() {
  // The constructor gave dataDir_ its trailing slash, so the file name can be appended directly.
  const QString path = dataDir_ + GetMLStr(kReadmeFile);
  QString reason;
  if (const std::optional<QString> text = ReadReadme(path, &reason))
    ReadmeMemo->setPlainText(*text);
  else
    frame_->messenger().error(
        Message(QStringLiteral("Can not open the readme file.|readmeファイルを開けません。"), {path, reason}));
}

void TMain::FilesDropped(const QStringList& paths) {
  // The slot is public and can be called without passing the frame's own test, so a second run is
  // refused here too. An empty list would start a run with nothing to do.
  if (running() || paths.isEmpty()) return;
  LargeThumbChk->setEnabled(false);
  CancelBtn->setEnabled(true);
  setAcceptDrops(false);
  // The counts and results of the drop before must not leak into this one's status line.
  report_ = {};
  // The check box is read here because widgets may be used only on the window thread; the worker
  // gets its own copy, so one drop uses the same setting for all its folders.
  const ThumbSettings settings{LargeThumbChk->isChecked()};
  frame_->run()->start([this, paths, settings] { RunDroppedPaths(paths, settings); }, [this] { RunEnded(); });
}

// Runs on the worker thread. Widgets and report_ belong to the window thread, so each change to
// them goes through run.post, and the posted calls hold copies of the data because the locals here
// may be gone when they run.
void TMain::RunDroppedPaths(const QStringList& paths, const ThumbSettings& settings) {
  RunController& run = *frame_->run();
  ThumbHooks hooks{run.hooks<ThumbProgress>(),
                   [this, &run](const QStringList& names) { run.post([this, names] { ShowList(names); }); }};
  // The window's update is posted, while progressHook is called directly, so a hook that blocks
  // holds up the worker and not the window.
  hooks.progress = [this, &run](const ThumbProgress& p) {
    run.post([this, p] { ShowProgress(p); });
    if (progressHook) progressHook(p);
  };
  // In the order given: a folder gets its cache file, anything else its
  // message, and the next path is taken.
  for (const QString& path : paths) {
    // The test comes before each path and not after the last one: a cancel that arrives once the
    // last folder is finished does not turn the drop into a cancelled one.
    if (run.cancelRequested()) {
      run.post([this] { report_.stopped = true; });
      break;
    }
    // A path of exactly 1024 UTF-16 units is still taken. A longer one gets the same message as a
    // path that is no folder, and is counted with those.
    if (path.size() > kMaxDroppedPath || !QFileInfo(path).isDir()) {
      run.messenger().error(
          Message(QStringLiteral("Please drag and drop folder.|フォルダをドラッグ＆ドロップしてください。"), {path}));
      run.post([this] { ++report_.notFolders; });
      continue;
    }
    const ThumbResult result = MakeThumbFile({WithTrailingSlash(path), settings}, hooks, run.messenger());
    run.post([this, result] { FolderDone(result); });
  }
}

void TMain::ShowList(const QStringList& names) { ReadmeMemo->setPlainText(names.join(u'\n')); }

void TMain::ShowProgress(const ThumbProgress& p) {
  // The maximum is set before the value because QProgressBar ignores a value outside its range: 7
  // would be lost while the maximum was still 5 from a smaller folder.
  PrgBar->setMaximum(p.count);
  // index counts from 0 and the text from 1, so the first of 10 pictures shows an empty bar and
  // "1/10", and the last one 9 of 10 and "10/10".
  PrgBar->setValue(p.index);
  DDLbl->setText(GetMLStr(QStringLiteral("converting...|変換中…")) +
                 QStringLiteral(" %1/%2 %3").arg(p.index + 1).arg(p.count).arg(p.name));
}

void TMain::FolderDone(const ThumbResult& result) {
  // Empties the bar between folders, and at the end of the drop.
  PrgBar->setValue(0);
  report_.folders << result;
}

void TMain::CancelBtnClick() {
  // One click is enough. The button stays off until the next drop, since RunEnded leaves it
  // disabled too.
  CancelBtn->setEnabled(false);
  frame_->run()->cancel();
}

// The whole drop told at once: the status line, then the box naming every
// folder written (not after a cancel, whose status line says so).
void TMain::RunEnded() {
  // Undoes the locking FilesDropped did, before the completion box comes up. runFinished is
  // emitted last, so whoever listens finds the controls and the status line in their final state.
  LargeThumbChk->setEnabled(true);
  CancelBtn->setEnabled(false);
  setAcceptDrops(true);
  DDLbl->setText(report_.statusLine());
  if (const std::optional<Completion> completion = report_.completion())
    ShowCompletion(this, *completion, frame_->messenger());
  emit runFinished();
}

void TMain::closeEvent(QCloseEvent* event) {
  RunController& run = *frame_->run();
  if (run.running()) {
    // Refused while the run goes; a Yes stops it after the current picture
    // and the window closes once it has stopped.
    event->ignore();
    // After a cancel the question is skipped, as the run is stopping already. Answering No leaves
    // both the run and the window as they are.
    if (run.cancelled() || run.askToStop(GetMLStr(QStringLiteral(
                               "Thumbnails are being made. Stop after the current picture and close the window?|"
                               "サムネイルを作成中です。現在の画像の後で中止して、ウィンドウを閉じますか？"))))
      run.closeWhenFinished(this);
    return;
  }
  if (settingsLoaded_) SaveSettings();
  // No further drop may start a run in a window that is about to go.
  setAcceptDrops(false);
  event->accept();
}

int RunThumbsmithWindow(QApplication& app, const CommandLine& cl) {
  TMain window(ToolDataDir(QStringLiteral("thumbsmith")), nullptr, cl.positional);
  window.show();
  return app.exec();
}
