#include "ui/window_main.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QThread>
#include <QUrl>
#include <QVBoxLayout>

#include "common/apppaths.h"
#include "common/cli.h"
#include "common/inifile.h"
#include "common/mltext.h"
#include "widgets/boxmessenger.h"
#include "widgets/mlcaption.h"
#include "widgets/runcontroller.h"
#include "widgets/startup.h"

namespace {
const QString kAppTitle = QStringLiteral("Thumbnail icon maker for Tessaro2.");
const QString kDropPrompt = QStringLiteral(
    "Please drag and drop target folder.|画像ファイルの入ったフォルダをドラッグ＆ドロップしてください。");
const QString kReadmeFile = QStringLiteral("readme_eng.txt|readme_jpn.txt");
constexpr QSize kWindowSize(520, 400);
// Dropped paths longer than this are not taken (the drop handler's buffer).
constexpr int kMaxDroppedPath = 1024;
// A readme larger than this is not a readme; only its start is shown.
constexpr qint64 kMaxReadmeBytes = 1 << 20;

QString Message(const QString& bilingual, const QStringList& lines) {
  return (QStringList{GetMLStr(bilingual)} + lines).join(u'\n');
}

QStringList DroppedPaths(const QMimeData* mime) {
  QStringList paths;
  if (!mime || !mime->hasUrls()) return paths;
  for (const QUrl& url : mime->urls())
    if (url.isLocalFile()) paths << url.toLocalFile();
  return paths;
}
}  // namespace

TMain::TMain(const QString& dataDir, Messenger* messenger, QWidget* parent)
    : QWidget(parent), dataDir_(WithTrailingSlash(dataDir)) {
  setObjectName(QStringLiteral("Main"));
  // A fixed window with the system menu only.
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowCloseButtonHint);
  if (!messenger) {
    boxMessenger_ = std::make_unique<BoxMessenger>(this, kAppTitle);
    messenger = boxMessenger_.get();
  }
  messenger_ = messenger;
  run_ = new RunController(*messenger_, this);
  connect(run_, &RunController::finished, this, &TMain::RunEnded);
  buildControls();
  startup_ = new StartupSequence(this, TSelML::Variant::Standard, ProgramName() + QStringLiteral(".ini"),
                                 {{}, [this] { StartupTimerTimer(); }});
  FormCreate();
}

TMain::~TMain() { run_->abandon(); }

bool TMain::running() const { return run_->running(); }

bool TMain::cancelRequested() const { return run_->cancelled(); }

void TMain::buildControls() {
  DDLbl = new QLabel(kDropPrompt, this);
  DDLbl->setObjectName(QStringLiteral("DDLbl"));
  LargeThumbChk = new QCheckBox(QStringLiteral("Include large thumbnail too.|大きめのサムネイルも追加する。"), this);
  LargeThumbChk->setObjectName(QStringLiteral("LargeThumbChk"));
  LargeThumbChk->setChecked(true);
  PrgBar = new QProgressBar(this);
  PrgBar->setObjectName(QStringLiteral("PrgBar"));
  PrgBar->setRange(0, 1);
  PrgBar->setValue(0);
  PrgBar->setTextVisible(false);
  ReadmeMemo = new QPlainTextEdit(this);
  ReadmeMemo->setObjectName(QStringLiteral("ReadmeMemo"));
  ReadmeMemo->setReadOnly(true);
  ReadmeMemo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  ReadmeMemo->setLineWrapMode(QPlainTextEdit::WidgetWidth);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(DDLbl);
  layout->addWidget(LargeThumbChk);
  layout->addWidget(PrgBar);
  layout->addWidget(ReadmeMemo, 1);  // stretched to the bottom of the window
  setFixedSize(kWindowSize);
}

void TMain::FormCreate() {
  setWindowTitle(kAppTitle);
  setAcceptDrops(true);
  startup_->arm();
}

void TMain::StartupTimerTimer() {
  ReadmeMemo->clear();
  LoadSettings();
  SetMLCaption(DDLbl);
  SetMLCaption(LargeThumbChk);
  LoadReadme();
}

void TMain::LoadSettings() {
  const ThumbSettings s = ThumbSettingsTable().load(IniFile(SettingsPath()));
  LargeThumbChk->setChecked(s.LargeThumb);
  settingsLoaded_ = true;
}

void TMain::SaveSettings() {
  IniFile ini(SettingsPath());
  ThumbSettingsTable().save({LargeThumbChk->isChecked()}, ini);
  QString error;
  if (!ini.save(&error)) messenger_->show(error);
}

void TMain::LoadReadme() {
  const QString path = dataDir_ + GetMLStr(kReadmeFile);
  QFile file(path);
  // Only a regular file: opening a pipe or a device would block or never end.
  const bool regular = QFileInfo(path).isFile();
  if (!regular || !file.open(QIODevice::ReadOnly)) {
    const QString reason = regular ? file.errorString()
                                   : (QFileInfo::exists(path) ? GetMLStr(QStringLiteral("Not a regular file.|通常のファイルではありません。"))
                                                              : GetMLStr(QStringLiteral("No such file.|ファイルがありません。")));
    messenger_->show(Message(QStringLiteral("Can not open the readme file.|readmeファイルを開けません。"), {path, reason}));
    return;
  }
  ReadmeMemo->setPlainText(QString::fromUtf8(file.read(kMaxReadmeBytes)));
}

void TMain::dragEnterEvent(QDragEnterEvent* event) {
  if (!running() && !DroppedPaths(event->mimeData()).isEmpty()) event->acceptProposedAction();
}

void TMain::dropEvent(QDropEvent* event) {
  const QStringList paths = DroppedPaths(event->mimeData());
  if (paths.isEmpty() || running()) return;
  event->acceptProposedAction();
  // The drop ends before the run starts, so the source application is free.
  QMetaObject::invokeMethod(this, [this, paths] { FilesDropped(paths); }, Qt::QueuedConnection);
}

void TMain::FilesDropped(const QStringList& paths) {
  if (running() || paths.isEmpty()) return;
  LargeThumbChk->setEnabled(false);
  setAcceptDrops(false);
  const ThumbSettings settings{LargeThumbChk->isChecked()};
  run_->start([this, paths, settings] { RunDroppedPaths(paths, settings); });
}

void TMain::RunDroppedPaths(const QStringList& paths, const ThumbSettings& settings) {
  ThumbHooks hooks;
  hooks.listed = [this](const QStringList& names) { run_->post([this, names] { ShowList(names); }); };
  hooks.progress = [this](const ThumbProgress& p) {
    run_->post([this, p] { ShowProgress(p); });
    if (progressHook) progressHook(p);
  };
  hooks.cancelRequested = [this] { return run_->cancelRequested(); };
  // In the order given: a folder gets its cache file, anything else its
  // message, and the next path is taken.
  for (const QString& path : paths) {
    if (run_->cancelRequested()) break;
    if (path.size() > kMaxDroppedPath || !QFileInfo(path).isDir()) {
      run_->messenger().show(
          Message(QStringLiteral("Please drag and drop folder.|フォルダをドラッグ＆ドロップしてください。"), {path}));
      continue;
    }
    const ThumbResult result = MakeThumbFile(WithTrailingSlash(path), settings, hooks, run_->messenger());
    run_->post([this, result] { FolderDone(result); });
  }
}

void TMain::ShowList(const QStringList& names) { ReadmeMemo->setPlainText(names.join(u'\n')); }

void TMain::ShowProgress(const ThumbProgress& p) {
  PrgBar->setMaximum(p.count);
  PrgBar->setValue(p.index);
  DDLbl->setText(GetMLStr(QStringLiteral("converting...|変換中…")) +
                 QStringLiteral(" %1/%2 %3").arg(p.index + 1).arg(p.count).arg(p.name));
}

void TMain::FolderDone(const ThumbResult& result) {
  PrgBar->setValue(0);
  if (result.outcome == ThumbOutcome::Written)
    DDLbl->setText(GetMLStr(QStringLiteral("Thumbnail file \"_tsthumb.dat\" created.|"
                                           "サムネイルファイル \"_tsthumb.dat\" を作成しました。")));
  else
    DDLbl->setText(GetMLStr(kDropPrompt));
}

void TMain::RunEnded() {
  LargeThumbChk->setEnabled(true);
  setAcceptDrops(true);
  emit runFinished();
}

void TMain::closeEvent(QCloseEvent* event) {
  if (running()) {
    // Refused while the run goes; a Yes stops it after the current picture
    // and the window closes once it has stopped.
    event->ignore();
    if (run_->cancelled() ||
        run_->askToStop(GetMLStr(QStringLiteral(
            "Thumbnails are being made. Stop after the current picture and close the window?|"
            "サムネイルを作成中です。現在の画像の後で中止して、ウィンドウを閉じますか？"))))
      run_->closeWhenFinished(this);
    return;
  }
  if (settingsLoaded_) SaveSettings();
  setAcceptDrops(false);
  event->accept();
}

namespace {
// A switch for scripts/screenshots, which cannot drop: THUMBSMITH_DROP=FOLDER
// drops that folder after start-up, and THUMBSMITH_HOLD_ENTRY=N holds the
// run at entry N (from 1) until the window closes.
void ApplyScreenshotSwitches(TMain& window) {
  const QString folder = qEnvironmentVariable("THUMBSMITH_DROP");
  if (!folder.isEmpty())
    QObject::connect(window.startup(), &StartupSequence::finished, &window,
                     [&window, folder] { window.FilesDropped({folder}); });
  const int hold = qEnvironmentVariableIntValue("THUMBSMITH_HOLD_ENTRY");
  if (hold > 0)
    window.progressHook = [&window, hold](const ThumbProgress& p) {
      while (p.index + 1 == hold && !window.cancelRequested()) QThread::msleep(50);
    };
}
}  // namespace

int RunThumbsmithWindow(QApplication& app, const CommandLine&) {
  TMain window(ToolDataDir(QStringLiteral("thumbsmith")));
  ApplyScreenshotSwitches(window);
  window.show();
  return app.exec();
}
