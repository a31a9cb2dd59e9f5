// SPDX-License-Identifier: MIT
#include "ui/window_main.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFontMetrics>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include "batch.h"
#include "common/messages.h"
#include "common/mltext.h"
#include "ui/window_drvsel.h"
#include "ui/window_options.h"
#include "widgets/mlcaption.h"
#include "widgets/runcontroller.h"
#include "widgets/named.h"
#include "widgets/startup.h"
#include "widgets/toolwindow.h"

namespace {
const QString kAppTitle = QStringLiteral("Tessaro Ver2.10 for child Orlo setup");
constexpr int kWindowWidth = 329;
// Room in the title bar beside the title: the window icon, the close box
// (some window managers add more buttons) and the frame's padding.
constexpr int kTitleBarRoom = 112;

// The width the title bar needs to show the whole title, in the bold font
// window managers draw titles in.
int TitleBarWidth(const QString& title, QFont font) {
  font.setBold(true);
  return QFontMetrics(font).horizontalAdvance(title) + kTitleBarRoom;
}
}  // namespace

TMain::TMain(Environment environment, Messenger* messenger, QWidget* parent)
    : QWidget(parent),
      env_(std::move(environment)),
      frame_(new ToolWindow(this, messenger, kAppTitle)),
      messenger_(&frame_->messenger()),
      run_(frame_->run()) {
  setObjectName(QStringLiteral("Main"));
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  if (!env_.volumes) env_.volumes = MountedDrives;
  buildControls();
  drvSel_ = new TDrvSel(*messenger_, this);
  frame_->makeStartup(TSelML::Variant::Standard, QString(), {[this] { MoreChkClick(); }, [this] { searchDrives(); }});
  connect(this, &TMain::stepCaption, this, &QWidget::setWindowTitle);
  connect(this, &TMain::stepProgress, this, &TMain::showProgress);
  FormCreate();
}

// A worker still waiting for a message's answer is released before the
// members its job uses go.
TMain::~TMain() { run_->abandon(); }

StartupSequence* TMain::startup() const { return frame_->startup(); }

bool TMain::running() const { return run_->running(); }

void TMain::buildControls() {
  // One line, as the backup box in its place: the window widens to it.
  InstallLbl = Named(new QLabel(this), "InstallLbl");
  InstallLbl->hide();
  SetBackupChk = Named(new QCheckBox(this), "SetBackupChk");
  SetBackupChk->setChecked(true);
  SetBackupChk->hide();
  PrgBar = Named(new QProgressBar(this), "PrgBar");
  PrgBar->setTextVisible(false);
  PrgBar->hide();
  MoreChk = Named(new QCheckBox(QStringLiteral("Open more.|詳細設定を開く"), this), "MoreChk");
  OKBtn = Named(new QPushButton(style()->standardIcon(QStyle::SP_DialogOkButton), QString(), this), "OKBtn");
  OKBtn->setEnabled(false);
  OKBtn->setDefault(true);
  OKBtn->setAutoDefault(true);
  CancelBtn = Named(
      new QPushButton(style()->standardIcon(QStyle::SP_DialogCancelButton), QStringLiteral("Cancel|キャンセル"), this),
      "CancelBtn");
  CancelBtn->setEnabled(false);
  CancelBtn->setAutoDefault(true);

  CustomGrp = Named(new QGroupBox(QStringLiteral("More settings.|詳細設定"), this), "CustomGrp");
  RequestFreeSpaceLbl = Named(new QLabel(CustomGrp), "RequestFreeSpaceLbl");
  auto* options = new QVBoxLayout(CustomGrp);
  options->addWidget(RequestFreeSpaceLbl);
  optionBoxes = MakeOptionBoxes(CustomGrp, options);
  for (QCheckBox* box : optionBoxes) connect(box, &QCheckBox::clicked, this, &TMain::SetChkClick);

  connect(SetBackupChk, &QCheckBox::clicked, this, &TMain::SetChkClick);
  connect(MoreChk, &QCheckBox::clicked, this, &TMain::MoreChkClick);
  connect(OKBtn, &QPushButton::clicked, this, &TMain::OKBtnClick);
  connect(CancelBtn, &QPushButton::clicked, this, &TMain::CancelBtnClick);

  auto* buttons = new QHBoxLayout;
  buttons->addWidget(MoreChk);
  buttons->addStretch();
  buttons->addWidget(OKBtn);
  buttons->addWidget(CancelBtn);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(InstallLbl);
  layout->addWidget(SetBackupChk);
  layout->addWidget(PrgBar);
  layout->addLayout(buttons);
  layout->addWidget(CustomGrp);
  // Nothing narrower than the whole title: a fixed layout sizes the window
  // to its contents only, which in the collapsed form are narrower.
  layout->addSpacerItem(new QSpacerItem(std::max(kWindowWidth, TitleBarWidth(kAppTitle, QApplication::font())), 0,
                                        QSizePolicy::Fixed, QSizePolicy::Fixed));
  // A fixed single border: the window takes the size of its open or collapsed form.
  layout->setSizeConstraint(QLayout::SetFixedSize);
}

void TMain::FormCreate() {
  appTitle_ = kAppTitle;
  setWindowTitle(kAppTitle);
  frame_->startup()->arm();
}

QCheckBox* TMain::option(const QString& name) const { return findChild<QCheckBox*>(name); }

void TMain::MoreChkClick() { CustomGrp->setVisible(MoreChk->isChecked()); }

// Start-up after the language is known: captions, code-page defaults, and the
// drive search on a worker thread.
void TMain::searchDrives() {
  InstallLbl->setText(
      GetMLStr(QStringLiteral("Search for connected drive.|インストール可能なドライブを探しています。")));
  InstallLbl->show();
  PrgBar->show();
  for (QWidget* control :
       {static_cast<QWidget*>(CancelBtn), static_cast<QWidget*>(MoreChk), static_cast<QWidget*>(CustomGrp)})
    SetMLCaption(control);
  LocaliseOptionBoxes(optionBoxes);
  MoreChk->setToolTip(GetMLStr(QStringLiteral(
      "Shows the options: which parts of the shell are installed, and the space they need on the card.|"
      "オプションを表示します。シェルのどの部分をインストールするかと、カードに必要な容量を選べます。")));
  SetBackupChk->setToolTip(
      GetMLStr(QStringLiteral("The old tessaro2 folder and boot files are kept on the card in a folder "
                              "tessaro2_Backup with the date and time, and your soft-reset modules are brought back "
                              "from it. Unticked, the old tessaro2 folder is deleted, settings included.|"
                              "以前の tessaro2 フォルダとブートファイルを、日時の付いた tessaro2_Backup フォルダに"
                              "残し、ソフトリセットモジュールはそこから戻します。チェックを外すと、以前の tessaro2 "
                              "フォルダは設定ごと削除されます。")));
  TInstallOptions defaults;
  defaults.ApplyLanguageDefaults(GetMLType());
  for (QCheckBox* box : optionBoxes) box->setChecked(*defaults.find(box->objectName()));

  // A volume may take a while to answer (a stale network mount): Cancel,
  // Escape and closing end the program throughout the search.
  CancelBtn->setEnabled(true);
  auto scan = std::make_shared<TDriveScan>();
  auto types = std::make_shared<QList<TDriveType>>();
  run_->start(
      [this, scan, types, volumes = env_.volumes, packageDir = MakeInstallPaths(env_.appDir, {}).SourceDir] {
        const QList<TDriveInfo> found = volumes();
        *scan = ScanDrives(found, PackageBytes(packageDir),
                           [this](int i, int n) { run_->post([this, i, n] { showProgress(i, n); }); });
        for (const TDriveInfo& drive : found)
          if (scan->drives.contains(drive.mountPoint)) *types << drive.type;
      },
      [this, scan, types] {
        if (isVisible()) showDriveWindow(*scan, *types);  // else the user ended the program meanwhile
      });
}

void TMain::showDriveWindow(const TDriveScan& scan, const QList<TDriveType>& types) {
  if (scan.lines.isEmpty()) {
    messenger_->error(GetMLStr(QStringLiteral(
        "The drive that was able to be installed was not found.|インストール可能なドライブが見つかりませんでした。")));
    endProgram();
    return;
  }
  PrgBar->hide();
  InstallLbl->hide();
  drvSel_->setWindowTitle(windowTitle());
  drvSel_->Fill(scan, types);
  connect(
      drvSel_, &QDialog::finished, this,
      [this](int result) {
        if (result != QDialog::Accepted) {
          endProgram();
          return;
        }
        prepareForDrive();
      },
      Qt::SingleShotConnection);
  drvSel_->open();
}

void TMain::prepareForDrive() {
  paths_ = MakeInstallPaths(env_.appDir, drvSel_->SelectedDrive);
  isUpdate_ = ::IsUpdate(paths_);
  blockSize_ = env_.diskSpace(paths_.DriveRoot).blockSize;
  if (isUpdate_) {
    OKBtn->setText(GetMLStr(QStringLiteral("Update|アップデート")));
    InstallLbl->hide();
    SetBackupChk->setText(BackupCaption(paths_.DriveRoot));
    SetBackupChk->setChecked(true);
    SetBackupChk->show();
  } else {
    OKBtn->setText(GetMLStr(QStringLiteral("Install|インストール")));
    SetBackupChk->hide();
    SetBackupChk->setChecked(false);
    InstallLbl->setText(NewInstallCaption(paths_.DriveRoot));
    InstallLbl->show();
  }
  SetChkClick();
  OKBtn->setEnabled(true);
  CancelBtn->setEnabled(true);
  // The drive window took the focus with it, and the box that had it before
  // may be hidden now (a new installation hides the backup box): the main
  // window takes the keyboard again, so that Return presses Install/Update.
  activateWindow();
  QWidget* focused = focusWidget();
  if (!focused || !focused->isVisible() || !focused->isEnabled()) OKBtn->setFocus();
  emit driveChosen();
}

TInstallSelection TMain::selection() const {
  TInstallSelection s;
  s.language = GetMLType();
  for (QCheckBox* box : optionBoxes) s.options.set(box->objectName(), box->isChecked());
  s.options.SetBackupChk = SetBackupChk->isChecked();
  return s;
}

void TMain::SetChkClick() {
  const bool plugins = option(QStringLiteral("SetInstallExtLinkChk"))->isChecked();
  option(QStringLiteral("SetInstallTextEditorChk"))->setEnabled(plugins);
  option(QStringLiteral("SetInstallVoiceRecorderChk"))->setEnabled(plugins);
  // Before a drive is chosen there is no package path yet (the options may be
  // clicked during the drive search).
  if (paths_.SourceDir.isEmpty()) return;
  const TInstallSelection chosen = selection();
  list_ = BuildInstallList(paths_.SourceDir, chosen);
  RequestFreeSpaceLbl->setText(SpaceLabelText(SpaceNeeded(paths_, list_, chosen.options, blockSize_)));
}

void TMain::showProgress(int position, int maximum) {
  PrgBar->setVisible(maximum > 0);
  PrgBar->setMaximum(std::max(maximum, 1));
  PrgBar->setValue(position);
}

void TMain::OKBtnClick() {
  if (running()) return;
  OKBtn->setEnabled(false);
  CancelBtn->setEnabled(false);
  MoreChk->setEnabled(false);
  CustomGrp->setEnabled(false);
  SetBackupChk->hide();
  InstallLbl->hide();
  showProgress(0, 1);

  auto job = std::make_shared<TInstallJob>();
  job->paths = paths_;
  job->selection = selection();
  job->checksums = env_.checksums;
  job->diskSpace = env_.diskSpace;
  auto outcome = std::make_shared<TInstallOutcome>(TInstallOutcome::Completed);
  installing_ = true;
  run_->start(
      [this, job, outcome] {
        TInstallEvents events;
        events.caption = [this](const QString& caption) { run_->post([this, caption] { emit stepCaption(caption); }); };
        events.progress = [this](const TInstallProgress& p) {
          run_->post([this, p] { emit stepProgress(p.position, p.maximum); });
        };
        *outcome = RunInstall(*job, events, run_->messenger());
      },
      [this, outcome] { RunFinished(*outcome); });
}

void TMain::RunFinished(TInstallOutcome outcome) {
  installing_ = false;
  emit runFinished(outcome);
  switch (outcome) {
    case TInstallOutcome::Completed:
    case TInstallOutcome::PackageDamaged:
    case TInstallOutcome::BackupFailed:
      endProgram();
      return;
    case TInstallOutcome::Refused:
    case TInstallOutcome::FailedRestored:
      // The card is as it was: the user may free space or mend what the
      // message names, and install again.
      backToWaiting();
      return;
    case TInstallOutcome::FailedPartial:
      // The card now holds part of an installation, which the message asks
      // to run again: the drive is judged anew, new installation or update.
      backToWaiting();
      prepareForDrive();
      return;
  }
}

// The window as it was before OK was pressed.
void TMain::backToWaiting() {
  setWindowTitle(appTitle_);
  PrgBar->hide();
  OKBtn->setEnabled(true);
  CancelBtn->setEnabled(true);
  MoreChk->setEnabled(true);
  CustomGrp->setEnabled(true);
  SetBackupChk->setVisible(isUpdate_);
  InstallLbl->setVisible(!isUpdate_);
}

void TMain::CancelBtnClick() { endProgram(); }

// Outside a dialog Qt gives the default button no key of its own: Return and
// Enter press OK, Escape presses Cancel, each while it is enabled. A focused
// button takes Return itself (it is an auto-default button).
void TMain::keyPressEvent(QKeyEvent* event) {
  QPushButton* button = nullptr;
  if (event->modifiers() == Qt::NoModifier || event->modifiers() == Qt::KeypadModifier) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) button = OKBtn;
    if (event->key() == Qt::Key_Escape) button = CancelBtn;
  }
  if (button && button->isVisible() && button->isEnabled()) {
    button->click();
    return;
  }
  QWidget::keyPressEvent(event);
}

void TMain::endProgram() {
  close();
  QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit, Qt::QueuedConnection);
}

void TMain::closeEvent(QCloseEvent* event) {
  // A card half written is worse than a window that waits for the run. The
  // drive search writes nothing: the program may end during it.
  if (installing_) {
    event->ignore();
    return;
  }
  QWidget::closeEvent(event);
}

int RunCardsetupWindow(QApplication& app, const CommandLine& cl) {
  if (!UsageIsValid(cl)) return kExitUsage;
  StderrMessenger early;  // before the window: a list that cannot be read ends the program
  const std::optional<TChecksumList> checksums = ChecksumsArgument(cl, early);
  if (!checksums) return kExitFailed;
  TMain::Environment environment;
  environment.appDir = AppDirArgument(cl);
  environment.checksums = *checksums;
  TMain window(environment);
  window.show();
  return app.exec();
}
