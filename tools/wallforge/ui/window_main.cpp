// SPDX-License-Identifier: MIT
#include "ui/window_main.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QTimer>
#include <algorithm>

#include "common/apppaths.h"
#include "common/inifile.h"
#include "common/mltext.h"
#include "common/pictures.h"
#include "screenimages.h"
#include "ui/window_colorpick.h"
#include "ui/window_option.h"
#include "widgets/completion.h"
#include "widgets/imagecontrol.h"
#include "widgets/mlcaption.h"
#include "widgets/pictureimage.h"
#include "widgets/runcontroller.h"
#include "widgets/startup.h"
#include "widgets/toolwindow.h"

namespace {
const QString kCaption = QStringLiteral("BG package maker for Tessaro2.");
const QString kSettingsFileName = QStringLiteral("wallforge.ini");
const QString kSampleFile = QStringLiteral("sample.png");
const QString kReadmeFiles = QStringLiteral("readme_eng.txt|readme_jpn.txt");
const QString kLogSeparator = QStringLiteral("-------------");
constexpr uint32_t kPickerStartColor = 0xFF00FF;  // magenta: full red and full blue
constexpr int kStepsPerPicture = 6;
// Longest dropped path taken, as the shell's drop buffer held.
constexpr int kMaxDroppedPath = 1024;

// A slider's position as its label shows it.
QString LevelText(int position) {
  return position == 0 ? GetMLStr(QStringLiteral("None|無し")) : QString::number(position);
}

}  // namespace

QString WallforgeDataDir() { return ToolDataDir(QStringLiteral("wallforge")); }

TMain::TMain(Messenger* messenger, const QStringList& paths, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      frame_(new ToolWindow(this, messenger, kCaption)),
      messenger_(&frame_->messenger()),
      run_(frame_->run()) {
  setObjectName(QStringLiteral("Main"));
  packFile = WorkDir() + QLatin1String(kBgPackFileName);
  logFile = LogPath();
  dataDir = WallforgeDataDir();

  buildControls();
  frame_->makeStartup(TSelML::Variant::Standard, kSettingsFileName,
                      {[this] { ReadmeMemo->clear(); }, [this] { StartupTimerTimer(); }});
  Option = new TOption(this);
  ColorPick = new TColorPick(this);
  ColorPick->setMessenger(messenger_);

  // Window creation.
  setWindowTitle(kCaption);
  frame_->takeDrops([this](const QStringList& paths) {
    QStringList taken;
    for (const QString& path : paths) taken << path.left(kMaxDroppedPath);
    DropPaths(taken);
  });
  frame_->takeArguments(paths);
  frame_->startup()->arm();
}

StartupSequence* TMain::startup() const { return frame_->startup(); }

// The job uses this window's members: it ends before they go.
TMain::~TMain() { run_->abandon(); }

bool TMain::busy() const { return run_->running(); }

bool TMain::cancelRequested() const { return run_->cancelRequested(); }

// ---- start-up -------------------------------------------------------------

// After the language is known, in the start-up order: the colour, the
// settings, the captions, the readme, the options window's captions, the
// first preview.
void TMain::StartupTimerTimer() {
  pastelColor_ = 0xFFFFFF;
  LoadSettings();
  SetCaptions();
  SetToolTips();
  LoadReadme();
  Option->Localise();
  ColorPick->Localise();
  LoadSamplePicture();
  UpdatePreview();
}

void TMain::LoadReadme() {
  const QString path = FindFileIgnoringCase(dataDir + GetMLStr(kReadmeFiles));
  QString reason;
  const std::optional<QString> text = ReadReadme(path, &reason);
  ReadmeMemo->setPlainText(
      text ? *text
           : GetMLStr(QStringLiteral("The readme file could not be read:|説明ファイルを読み込めませんでした:")) +
                 u'\n' + QDir::toNativeSeparators(path));
}

void TMain::LoadSamplePicture() {
  Picture sample;
  const QString path = FindFileIgnoringCase(dataDir + kSampleFile);
  if (!QFileInfo(path).isFile() || !LoadPicture(path, sample) || sample.isNull())
    sample = MakeBlankBitmap(kScreenWidth, kScreenHeight);  // the preview works on black
  if (sample.width != kScreenWidth || sample.height != kScreenHeight)
    sample = StretchPicture(sample, kScreenWidth, kScreenHeight);
  previewSource_ = sample;
  PrvSrcImg->setPixmap(QPixmap::fromImage(PictureToImage(previewSource_)));
}

// ---- settings -------------------------------------------------------------

void TMain::LoadSettings() {
  settingsLoaded_ = true;
  // A key that is missing keeps the control's state at the time of reading.
  ApplySettings(LoadConvertSettings(IniFile(SettingsPath()), currentSettings()));
  Option->UpdateOptionStates();
}

void TMain::SaveSettings() {
  IniFile ini(SettingsPath());
  SaveConvertSettings(currentSettings(), ini);
  QString error;
  if (!ini.save(&error)) messenger_->error(error);
}

void TMain::MoreSettingBtnClick() {
  SaveSettings();
  // The dialog's own OK and Cancel, Escape and its close box all count: only
  // OK keeps the changes.
  if (Option->exec() != QDialog::Accepted) LoadSettings();
}

// ---- preview --------------------------------------------------------------

void TMain::GlassLevBarChange(int position) {
  glassLev_ = position;
  if (position == lastGlass_) return;
  lastGlass_ = position;
  UpdatePreview();
}

void TMain::PastelLevBarChange(int position) {
  pastelLev_ = position;
  if (position == lastPastel_) return;
  lastPastel_ = position;
  UpdatePreview();
}

void TMain::UpdatePreview() {
  if (!settingsLoaded_) return;  // nothing to draw before start-up has read the settings
  for (QLabel* level : {PastelLevLbl, GlassLevLbl}) {
    level->setText(QStringLiteral("---"));
    level->repaint();
  }
  DrawSwatch();
  Picture filtered = MakeBlankBitmap(kScreenWidth, kScreenHeight);
  if (!previewSource_.isNull()) {
    ApplyGlass(previewSource_, 0, 0, kScreenWidth, kScreenHeight, filtered, GlassLevBar->value());
    ApplyPastel(filtered, PastelLevBar->value(), pastelColor_);
  }
  PrepareImageControl(PrvDstImg);
  PrvDstImg->setPixmap(QPixmap::fromImage(PictureToImage(filtered)));
  PrvDstImg->repaint();
  PastelLevLbl->setText(LevelText(PastelLevBar->value()));
  GlassLevLbl->setText(LevelText(GlassLevBar->value()));
  emit previewRedrawn();
}

void TMain::ShowPreview(const Picture& source, const Picture& filtered) {
  previewSource_ = source;
  PrvSrcImg->setPixmap(QPixmap::fromImage(PictureToImage(source)));
  PrvDstImg->setPixmap(QPixmap::fromImage(PictureToImage(filtered)));
}

void TMain::PastelColImgClick() {
  if (!settingsLoaded_) return;
  ColorPick->SetColors(kPickerStartColor);
  if (ColorPick->exec() != QDialog::Accepted) return;
  pastelColor_ = ColorPick->selectedColor();
  UpdatePreview();
}

// ---- drops ----------------------------------------------------------------

void TMain::DropPaths(const QStringList& paths) {
  if (paths.isEmpty() || !settingsLoaded_) return;
  if (busy()) {
    // One pack at a time: the running one holds bgpack.dat.
    messenger_->show(
        GetMLStr(QStringLiteral("Please wait until the current conversion has finished.|"
                                "変換中です。終わってからもう一度ドロップしてください。")));
    return;
  }
  dropped_ = paths;
  ProcessDropped();
}

void TMain::ProcessDropped() {
  while (!dropped_.isEmpty() && !busy()) {
    const QString path = dropped_.takeFirst();
    if (!QFileInfo(path).isDir()) {
      // A picture file: shown in the preview; the rest of the drop is ignored.
      dropped_.clear();
      DDLbl->setText(GetMLStr(QStringLiteral("Show preview from file.|ファイルからプレビュー画像を作成しました。")) +
                     u' ' + QFileInfo(path).fileName());
      PreviewFromFile(path);
      return;
    }
    BuildBgPack(WithTrailingSlash(path));
  }
}

// ---- jobs on the worker ---------------------------------------------------

void TMain::PreviewFromFile(const QString& path) {
  ReadmeMemo->clear();
  ReadmeMemo->appendPlainText(kLogSeparator);
  ReadmeMemo->appendPlainText(QStringLiteral("Create preview ") + QFileInfo(path).fileName());
  PrgBar->setRange(0, kStepsPerPicture);
  PrgBar->setValue(0);
  const ConvertSettings settings = currentSettings();
  runActive_ = false;
  run_->start(
      [this, path, settings] {
        Picture picture;
        QString reason;
        TImgFile entry;
        entry.Name = QFileInfo(path).fileName();
        ScreenImageHooks hooks;
        hooks.step = [this] {
          run_->post([this] { PrgBar->setValue(std::min(PrgBar->value() + 1, PrgBar->maximum())); });
        };
        hooks.preview = [this](const Picture& crop, const Picture& bottom) {
          run_->post([this, crop, bottom] { ShowPreview(crop, bottom); });
        };
        // Only regular files are read: a FIFO or a device would never end.
        if (!QFileInfo(path).isFile() || !LoadPicture(path, picture, &reason) ||
            !MakeScreenImages(entry, picture, settings, hooks, &reason)) {
          run_->post([this, path] { ShowPreviewFailed(path); });
          run_->messenger().error(ImageLoadErrorMessage(path, reason));
        }
      },
      [this] { JobEnded(); });
}

void TMain::BuildBgPack(const QString& folder) {
  runActive_ = true;
  runBase_ = currentSettings();
  BuildHooks hooks;
  hooks.settings = [this] {
    ConvertSettings s = runBase_;
    s.GlassLev = glassLev_;
    s.PastelLev = pastelLev_;
    s.PastelColor = pastelColor_;
    return s;
  };
  hooks.started = [this](const QStringList&) { run_->post([this] { RunStarted(); }); };
  hooks.log = [this](const QString& line) { run_->post([this, line] { ReadmeMemo->appendPlainText(line); }); };
  hooks.progress = [this](const BuildProgress& p) {
    run_->post([this, p] { ShowProgress(p); });
    if (runProgressHook) runProgressHook(p);
  };
  hooks.preview = [this](const Picture& crop, const Picture& bottom) {
    run_->post([this, crop, bottom] { ShowPreview(crop, bottom); });
  };
  hooks.cancelRequested = [this] { return run_->cancelRequested(); };
  hooks.ended = [this](BuildOutcome outcome) { run_->post([this, outcome] { ShowRunEnd(outcome); }); };
  const BuildJob job{folder, packFile, logFile, runBase_};
  run_->start([this, job, hooks] { runResult_ = ::BuildBgPack(job, hooks, run_->messenger()); },
              [this] { JobEnded(); });
}

void TMain::RunStarted() {
  MoreSettingBtn->hide();
  CancelBtn->setEnabled(true);
  CancelBtn->show();
  ReadmeMemo->clear();
}

void TMain::ShowProgress(const BuildProgress& p) {
  PrgBar->setRange(0, std::max(p.maximum, 1));
  PrgBar->setValue(p.position);
  if (p.index > 0)
    DDLbl->setText(GetMLStr(QStringLiteral("converting...|変換中…")) +
                   QStringLiteral(" %1/%2 %3").arg(p.index).arg(p.count).arg(p.name));
}

// Before the completion or failure message: the buttons are back and the
// status line tells how the run ended, not where it was.
void TMain::ShowRunEnd(BuildOutcome outcome) {
  RestoreButtons();
  switch (outcome) {
    case BuildOutcome::Written:
      DDLbl->setText(GetMLStr(QStringLiteral("Complited.|変換が完了しました。")));
      break;
    case BuildOutcome::Cancelled:
      DDLbl->setText(GetMLStr(QStringLiteral("Canceled.|キャンセルしました。")));
      break;
    case BuildOutcome::NoPictures:
      DDLbl->setText(
          GetMLStr(QStringLiteral("Not found image files in folder.|フォルダの中に画像ファイルがありません。")));
      break;
    case BuildOutcome::Failed:
      DDLbl->setText(GetMLStr(QStringLiteral("Conversion failed.|変換に失敗しました。")));
      break;
  }
  repaint();
}

void TMain::ShowPreviewFailed(const QString& path) {
  DDLbl->setText(GetMLStr(kImageLoadError) + u' ' + QFileInfo(path).fileName());
}

void TMain::RestoreButtons() {
  CancelBtn->hide();
  CancelBtn->setEnabled(false);
  MoreSettingBtn->show();
}

void TMain::CancelBtnClick() {
  CancelBtn->setEnabled(false);
  run_->cancel();
  repaint();
}

void TMain::JobEnded() {
  PrgBar->setValue(0);
  const bool packWritten = runActive_ && runResult_.outcome == BuildOutcome::Written;
  if (runActive_) {
    runActive_ = false;
    RestoreButtons();
    // A cancel ends the whole drop, not only its current folder.
    if (runResult_.outcome == BuildOutcome::Cancelled) dropped_.clear();
  }
  repaint();
  if (packWritten) ReportCompletion();
  ProcessDropped();
  if (!busy()) emit jobFinished();
}

// The pack's path and counts, with the way to its folder; the next folder of
// the drop starts once the box is closed.
void TMain::ReportCompletion() {
  ShowCompletion(this, {BuildCompletionText(runResult_), QFileInfo(runResult_.packFile).absolutePath()}, *messenger_);
}

void TMain::closeEvent(QCloseEvent* event) {
  if (busy()) {
    // Refused while a run goes. A pack being made is stopped only after a
    // Yes, as in the other tools (a cancel already asked for needs no second
    // question); a preview is simply cut short. The window closes once the run
    // has stopped after its current picture.
    event->ignore();
    if (runActive_ && !run_->cancelled() &&
        !run_->askToStop(GetMLStr(
            QStringLiteral("The background pack is being made. Stop after the current picture and close the window?|"
                           "背景パックを作成中です。現在の画像の後で中止して、ウィンドウを閉じますか？"))))
      return;
    dropped_.clear();
    CancelBtnClick();
    run_->closeWhenFinished(this);
    return;
  }
  if (settingsLoaded_) SaveSettings();
  setAcceptDrops(false);
  event->accept();
}

int RunWallforgeWindow(QApplication& app, const CommandLine& cl) {
  TMain window(nullptr, cl.positional);
  window.show();
  return app.exec();
}
