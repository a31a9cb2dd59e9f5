// SPDX-License-Identifier: MIT
#include "ui/window_main.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QTimer>
#include <algorithm>

#include "common/apppaths.h"
#include "common/inifile.h"
#include "common/mltext.h"
#include "common/pictures.h"
#include "heap.h"
#include "ui/window_imgopt.h"
#include "widgets/filedialogs.h"
#include "widgets/runcontroller.h"
#include "widgets/startup.h"
#include "widgets/toolwindow.h"

namespace {
// Where the cover tool lives, below the program's folder.
const QString kCoverToolFolder = QStringLiteral("misc/Sleevewright/");
const QString kCoverToolProgram = QStringLiteral("Sleevewright.exe");
// The settings file's name in the language dialog's save texts.
const QString kSettingsFileName = QStringLiteral("pictpress.ini");
// Longest dropped path taken, as the shell's drop buffer held.
constexpr int kMaxDroppedPath = 1024;

// Position 0 of maximum; a maximum of 0 shows an empty bar rather than Qt's
// busy indicator.
void ResetBar(QProgressBar* bar, int maximum) {
  bar->setRange(0, std::max(maximum, 1));
  bar->setValue(0);
}
}  // namespace

QString TMain::Caption() { return ProgramName() + u' ' + QLatin1String(kPictpressVersion); }

TMain::TMain(const CommandLine& cl, Messenger* messenger, QWidget* parent)
    : QMainWindow(parent),
      frame_(new ToolWindow(this, messenger, Caption())),
      messenger_(&frame_->messenger()),
      run_(frame_->run()) {
  setObjectName(QStringLiteral("Main"));
  buildControls();
  buildMenus();
  // Created in this order: the main window, the language dialog, the image
  // options window.
  frame_->makeStartup(TSelML::Variant::Standard, kSettingsFileName,
                      {[this] { CreateDefaultSettingsFile(); },
                       [this] {
                         LoadSettings();
                         SetCaptions();
                       }});
  ImgOpt = new TImgOpt(this);
  ImgOpt->setMessenger(messenger_);

  // Window creation.
  setWindowTitle(Caption());
  frame_->takeDrops([this](const QStringList& paths) { AddDroppedFolders(paths); });
  SrcPathLst->clear();
  PrgPanel->hide();
  GLDPNGMemo->show();
  setStartEnabled(false);
  // The command line's folder is added once the language is known, so that
  // its messages can be shown; the run starts after that.
  const QString first = cl.positional.value(0);
  if (!first.isEmpty() && QFileInfo(first).isDir())
    frame_->takeArguments({first}, [this](const QStringList& folders) { AutoStart(folders.first()); });
  frame_->startup()->arm();
}

StartupSequence* TMain::startup() const { return frame_->startup(); }

// The run's job uses this window's members: it is stopped before they go.
TMain::~TMain() { run_->abandon(); }

// ---- start-up -------------------------------------------------------------

void TMain::CreateDefaultSettingsFile() {
  const QString path = SettingsPath();
  if (QFileInfo::exists(path)) return;
  if (const QString error = WriteSettingsFile(path, DefaultSettingsText()); !error.isEmpty()) messenger_->error(error);
}

void TMain::AutoStart(const QString& folder) {
  AddFolder(folder);
  AutoStartTimer->start();
}

void TMain::AutoStartTimerTimer() {
  autoMode_ = true;
  setStartEnabled(true);
  StartBtnClick();
}

// ---- settings -------------------------------------------------------------

void TMain::LoadSettings() {
  settings_ = ::LoadSettings(IniFile(SettingsPath()));
  MenuOptShowCompletionDialog->setChecked(settings_.ShowCompletionDialog);
  MenuOptThumb4864_15bit->setChecked(settings_.Thumb4864_15bit);
  MenuOptThumb192256_15bit->setChecked(settings_.Thumb192256_15bit);
  MenuOptUseExif->setChecked(settings_.UseExif);
  // A position outside the list leaves it without a selection.
  ImgOpt->FormatLst->setCurrentIndex(
      settings_.Format >= 0 && settings_.Format < ImgOpt->FormatLst->count() ? settings_.Format : -1);
  ImgOpt->zlib_Dither15bitChk->setChecked(settings_.zlib_Dither15bitChk);
  ImgOpt->customjpeg_QualityBar->setValue(settings_.customjpeg_QualityBar);
  settingsLoaded_ = true;
}

PictpressSettings TMain::currentSettings() const {
  PictpressSettings s = settings_;
  s.ShowCompletionDialog = MenuOptShowCompletionDialog->isChecked();
  s.Thumb4864_15bit = MenuOptThumb4864_15bit->isChecked();
  s.Thumb192256_15bit = MenuOptThumb192256_15bit->isChecked();
  s.UseExif = MenuOptUseExif->isChecked();
  const TImgOpt::BodyChoice body = ImgOpt->bodyChoice();
  s.Format = body.formatPosition;
  s.zlib_Dither15bitChk = body.dither;
  s.customjpeg_QualityBar = body.quality;
  return s;
}

void TMain::SaveSettings() {
  IniFile ini(SettingsPath());
  ::SaveSettings(currentSettings(), ini);
  QString error;
  if (!ini.save(&error)) messenger_->error(error);
}

// ---- folder list ----------------------------------------------------------

QStringList TMain::folders() const {
  QStringList list;
  for (int i = 0; i < SrcPathLst->count(); ++i) list << SrcPathLst->item(i)->text();
  return list;
}

bool TMain::AddFolder(const QString& given) {
  QString error;
  const std::optional<QString> folder = FolderToAdd(given, folders(), &error);
  if (!folder) {
    messenger_->error(error);
    return false;
  }
  if (folder->isEmpty()) return true;  // listed already
  SrcPathLst->addItem(*folder);
  setStartEnabled(true);
  return true;
}

void TMain::AddDroppedFolders(const QStringList& paths) {
  // The list is the run's: its end clears it, and its rows show the run's
  // progress, so a drop waits for the next run.
  if (run_->running()) {
    messenger_->show(
        GetMLStr(QStringLiteral("Folders can not be added during a conversion.|"
                                "変換中はフォルダを追加できません。")));
    return;
  }
  for (const QString& path : paths) AddFolder(path.left(kMaxDroppedPath));
}

void TMain::SrcPathLstContextMenu(const QPoint& pos) {
  QListWidgetItem* item = SrcPathLst->itemAt(pos);
  if (!item) return;
  SrcPathLst->setCurrentItem(item);
  SrcPathPopupMenu->popup(SrcPathLst->viewport()->mapToGlobal(pos));
}

void TMain::PopupRemoveFolderClick() {
  const QList<QListWidgetItem*> selected = SrcPathLst->selectedItems();
  if (selected.isEmpty()) return;
  delete selected.constFirst();
  if (SrcPathLst->count() == 0) setStartEnabled(false);
}

void TMain::MenuFileAddFolderClick() {
  OpenDlg->setWindowTitle(
      GetMLStr(QStringLiteral("Select images folder.|変換する画像を選択 （フォルダ内全てが対象になります）")));
  OpenDlg->setDirectory(settings_.InputPath);
  if (ExecFileDialog(OpenDlg) != QDialog::Accepted || OpenDlg->selectedFiles().isEmpty()) return;
  const QString folder = WithTrailingSlash(QFileInfo(OpenDlg->selectedFiles().constFirst()).absolutePath());
  settings_.InputPath = folder;
  if (!AddFolder(folder))
    messenger_->error(GetMLStr(QStringLiteral("Add folder error|フォルダの追加に失敗しました。")));
}

void TMain::MenuOptOutputPathClick() {
  IPKSaveDlg->setWindowTitle(GetMLStr(QStringLiteral("Save IPK as...|IPK保存先選択")));
  IPKSaveDlg->setDirectory(settings_.OutputPath);
  const QString autoName =
      GetMLStr(QStringLiteral("Auto detect filename.ipk|保存先を指定して下さい。ファイル名は自動です。"));
  if (ExecFileDialog(IPKSaveDlg, autoName) != QDialog::Accepted || IPKSaveDlg->selectedFiles().isEmpty()) return;
  settings_.OutputPath = WithTrailingSlash(QFileInfo(IPKSaveDlg->selectedFiles().constFirst()).absolutePath());
}

void TMain::MenuOptImageClick() {
  QString preview;
  if (SrcPathLst->count() > 0) {
    const QList<QListWidgetItem*> selected = SrcPathLst->selectedItems();
    const QString folder = selected.isEmpty() ? SrcPathLst->item(0)->text() : selected.constFirst()->text();
    const QStringList pictures = ListPictures(folder);
    if (!pictures.isEmpty() && QFileInfo::exists(folder + pictures.constFirst()))
      preview = folder + pictures.constFirst();
  }
  // The preview dialog starts where the pictures are: the preview's folder,
  // else the last folder pictures were taken from.
  ImgOpt->SetPictureFolder(preview.isEmpty() ? settings_.InputPath : QFileInfo(preview).absolutePath());
  ImgOpt->ShowPreviewSource(preview);
  ImgOpt->adjustSize();
  // Centred on the main window, but never pushed off the screen's top left.
  const QPoint centred = geometry().center() - ImgOpt->rect().center();
  ImgOpt->move(std::max(centred.x(), 0), std::max(centred.y(), 0));
  ImgOpt->show();
  ImgOpt->raise();
  ImgOpt->activateWindow();
}

void TMain::MenuAboutClick() {
  QMessageBox::information(
      this, GetMLStr(QStringLiteral("About...|バージョン情報")),
      Caption() + QStringLiteral("\n\nImage files to IPK file converter.\nIPK file for Image Viewer.\n"));
}

// ---- cover tool -----------------------------------------------------------

void TMain::MenuFileBootSleevewrightClick() {
  // The cover tool speaks Japanese only; its messages are fixed texts.
  if (GetMLType() != kMLJapanese) {
    messenger_->error(QStringLiteral("This application is Japanese only."));
    return;
  }
  const QList<QListWidgetItem*> selected = SrcPathLst->selectedItems();
  if (selected.isEmpty()) {
    messenger_->show(QStringLiteral("作成対象フォルダを選択してから実行してください。"));
    return;
  }
  LaunchProgram(CoverToolFolder(), kCoverToolProgram, selected.constFirst()->text());
}

void TMain::LaunchProgram(const QString& folder, const QString& programFile, const QString& argument) {
  const QString program = folder + programFile;
  if (!QFileInfo::exists(program)) messenger_->error(QStringLiteral("not found ") + program);
  // An argument list, never a shell command line: the folder reaches the
  // program as one argument whatever it contains.
  if (!QProcess::startDetached(program, {argument}, folder)) messenger_->error(QStringLiteral("失敗しました。"));
}

// ---- the run --------------------------------------------------------------

void TMain::setStartEnabled(bool enabled) {
  StartBtn->setEnabled(enabled);
  MenuFileStart->setEnabled(enabled);
}

void TMain::setMenusEnabled(bool enabled) {
  for (QAction* menu : {MenuFile->menuAction(), MenuOpt->menuAction(), MenuAbout}) menu->setEnabled(enabled);
  // Removing folders would shift the list under the run's progress display.
  PopupRemoveFolder->setEnabled(enabled);
}

void TMain::StartBtnClick() {
  if (run_->running())
    RequestCancel();
  else if (StartBtn->isEnabled())
    StartRun();
}

bool TMain::running() const { return run_->running(); }

bool TMain::cancelRequested() const { return run_->cancelled(); }

bool TMain::runHeld() const { return run_->workerHeld(); }

PictpressSettings TMain::runSettings() const {
  PictpressSettings s = runBase_;
  const TImgOpt::BodyChoice body = ImgOpt->bodyChoice();
  s.Format = body.formatPosition;
  s.zlib_Dither15bitChk = body.dither;
  s.customjpeg_QualityBar = body.quality;
  // A cancel that comes too late to stop the last picture still leaves out
  // the completion message.
  s.ShowCompletionDialog = runBase_.ShowCompletionDialog && !run_->cancelled();
  return s;
}

void TMain::StartRun() {
  const QStringList list = folders();
  ResetBar(IPKPrgBar, int(list.size()));
  IPKFilenameLbl->clear();
  ResetBar(BMPrgBar, 1);
  BMFilenameLbl->clear();

  StartBtn->setText(GetMLStr(QStringLiteral("Cancel|キャンセル")));
  StartBtn->setIcon(style()->standardIcon(QStyle::SP_DialogCancelButton));
  setStartEnabled(true);
  setMenusEnabled(false);
  GLDPNGMemo->hide();
  PrgPanel->show();

  runBase_ = currentSettings();

  ConversionHooks hooks;
  // Taken before each picture and before the completion message: an open
  // cancel question holds the run until it is answered, so that an OK still
  // stops the folder and leaves out the completion message.
  hooks.settings = [this] {
    run_->holdWhileAsking();
    return runSettings();
  };
  hooks.progress = [this](const RunProgress& p) {
    run_->post([this, p] { ShowProgress(p); });
    if (runProgressHook) runProgressHook(p);
  };
  hooks.cancelRequested = [this] { return run_->cancelRequested(); };
  // A hand-edited output folder without its closing "/" still names the folder.
  const QString output = WithTrailingSlash(runBase_.OutputPath);
  const bool autoMode = autoMode_;
  run_->start(
      [this, list, output, autoMode, hooks] {
        runResult_ =
            RunConversion({.folders = list, .outputFolder = output, .autoMode = autoMode, .gatherUnreadable = true},
                          hooks, run_->messenger());
      },
      [this] { RunEnded(); });
}

void TMain::ShowProgress(const RunProgress& p) {
  if (!run_->running()) return;
  if (p.pictureIndex == 0) {
    if (p.folderIndex < SrcPathLst->count()) SrcPathLst->setCurrentRow(p.folderIndex);
    IPKPrgBar->setValue(p.folderIndex);
    IPKFilenameLbl->setText(p.ipkFile);
    ResetBar(BMPrgBar, p.pictureCount);
    BMFilenameLbl->clear();
  } else {
    BMPrgBar->setValue(p.pictureIndex);
    BMFilenameLbl->setText(p.pictureName);
  }
}

void TMain::RequestCancel() {
  run_->askToStop(
      GetMLStr(QStringLiteral("May I discontinue the IPK file conversion?|"
                              "IPKファイルの変換を中止してもよろしいですか？")));
}

void TMain::RunEnded() {
  StartBtn->setText(GetMLStr(QStringLiteral("Start|変換開始")));
  StartBtn->setIcon(style()->standardIcon(QStyle::SP_DialogOkButton));
  setStartEnabled(false);
  setMenusEnabled(true);
  PrgPanel->hide();
  GLDPNGMemo->show();
  SrcPathLst->clear();
  emit runFinished();
  if (autoMode_) run_->closeWhenFinished(this);
}

void TMain::closeEvent(QCloseEvent* event) {
  if (run_->running()) {
    event->ignore();
    // The first attempt asks and is refused whatever the answer; once a
    // cancel is requested the window closes as soon as the run has stopped.
    if (run_->cancelled())
      run_->closeWhenFinished(this);
    else
      RequestCancel();
    return;
  }
  if (settingsLoaded_) SaveSettings();
  setAcceptDrops(false);
  ImgOpt->close();
  event->accept();
}

QString CoverToolFolder() { return ToolDataDir(QStringLiteral("pictpress")) + kCoverToolFolder; }

QString CoverToolPath() { return CoverToolFolder() + kCoverToolProgram; }

int RunPictpressWindow(QApplication& app, const CommandLine& cl) {
  KeepHeapForRun();
  TMain window(cl);
  window.show();
  return app.exec();
}
