// SPDX-License-Identifier: MIT
#include "ui/window_main.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include "batch.h"
#include "common/mltext.h"
#include "widgets/completion.h"
#include "widgets/mlcaption.h"
#include "widgets/named.h"
#include "widgets/runcontroller.h"
#include "widgets/startup.h"
#include "widgets/toolwindow.h"

namespace {
const QString kAppTitle = QStringLiteral("driverstamp tool for Tessaro2");

QLabel* MakeLabel(const char* name, const QString& text, QWidget* parent) {
  return Named(new QLabel(text, parent), name);
}

QPushButton* MakeButton(const char* name, const QString& text, QStyle::StandardPixmap icon, QWidget* parent) {
  return Named(new QPushButton(parent->style()->standardIcon(icon), text, parent), name);
}
}  // namespace

// messenger_ and run_ are taken from frame_, and members are initialised in the order the header
// declares them, so frame_ must stay declared above both.
TMain::TMain(const QString& appDir, Messenger* messenger, QWidget* parent)
    : QWidget(parent),
      frame_(new ToolWindow(this, messenger, kAppTitle)),
      messenger_(&frame_->messenger()),
      run_(frame_->run()) {
  setObjectName(QStringLiteral("Main"));
  // CustomizeWindowHint switches off the default title bar controls, so only the ones named here
  // appear: there is no maximize button.
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowMinimizeButtonHint |
                 Qt::WindowCloseButtonHint);
  // The controls come first because the startup callbacks and FormCreate's later steps work on
  // them. makeStartup must precede FormCreate, which arms the sequence it made.
  buildControls();
  frame_->makeStartup(TSelML::Variant::Small, QString(), {[this] { prepareStartup(); }, [this] { applyCaptions(); }});
  // During a run the title bar shows the latest log line, each one replacing the line before.
  connect(this, &TMain::logLine, this, &QWidget::setWindowTitle);
  FormCreate(appDir);
}

// The run's job uses this window's members: it is stopped before they go.
TMain::~TMain() { run_->abandon(); }

StartupSequence* TMain::startup() const { return frame_->startup(); }

bool TMain::running() const { return run_->running(); }

void TMain::buildControls() {
  Title1Lbl = MakeLabel(
      "Title1Lbl",
      QStringLiteral("For the adaptor that doesn't start in default.|自動DLDIパッチ非対応アダプタのために、"), this);
  Title2Lbl = MakeLabel("Title2Lbl",
                        QStringLiteral("This is a tool that makes the NDS file that applies the DLDI "
                                       "patch.|DLDIパッチ済みNDSファイルを作成します。"),
                        this);
  Title3Lbl = MakeLabel(
      "Title3Lbl",
      QStringLiteral(
          "This tool is unnecessary if there is no problem.|普通に起動できたときは、このツールは必要ありません。"),
      this);
  for (QLabel* label : {Title1Lbl, Title2Lbl, Title3Lbl}) ReserveMLCaptionRoom(label);
  NDSROMLst = Named(new QListWidget(this), "NDSROMLst");
  NDSROMLst->setEnabled(false);  // display only
  // Under an empty list: where drivers are looked for.
  NoDriverLbl = Named(new QLabel(this), "NoDriverLbl");
  NoDriverLbl->setWordWrap(true);
  NoDriverLbl->hide();
  SetupBtn = MakeButton("SetupBtn", QStringLiteral("Create|作成"), QStyle::SP_DialogOkButton, this);
  CancelBtn = MakeButton("CancelBtn", QStringLiteral("Cancel|キャンセル"), QStyle::SP_DialogCancelButton, this);
  SetupBtn->setDefault(true);
  connect(SetupBtn, &QPushButton::clicked, this, &TMain::SetupBtnClick);
  connect(CancelBtn, &QPushButton::clicked, this, &TMain::CancelBtnClick);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(SetupBtn);
  buttons->addWidget(CancelBtn);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(Title1Lbl);
  layout->addWidget(Title2Lbl);
  layout->addWidget(Title3Lbl);
  layout->addWidget(NDSROMLst);
  layout->addWidget(NoDriverLbl);
  layout->addLayout(buttons);
  // A fixed single border: the window keeps the size of its contents.
  layout->setSizeConstraint(QLayout::SetFixedSize);
}

// The paths must be set before arm(), since prepareStartup lists the drivers from
// paths_.DriverDir. The log is emptied as soon as the window is made, even if Create is never
// pressed.
void TMain::FormCreate(const QString& appDir) {
  setWindowTitle(kAppTitle);
  paths_ = MakeDriverStampPaths(appDir);
  ClearLog(paths_);
  frame_->startup()->arm();
}

// The height is worked out before the list is filled, because fillDriverList gives it to every
// row. The cast drops the fraction: a font height of 15 gives 22.5 and so 22.
void TMain::prepareStartup() {
  // The list's lines are half as tall again as text lines, in whole pixels.
  lineHeight_ = int(NDSROMLst->fontMetrics().height() * 1.5);
  fillDriverList();
}

// Rows and drivers_ are rebuilt together, in the same order, and drivers_ is what Create later
// works from. The count of refused drivers is not kept; ListDrivers has reported each of them
// through the messenger.
void TMain::fillDriverList() {
  NDSROMLst->clear();
  drivers_ = ListDrivers(paths_.DriverDir, *messenger_).drivers;
  for (const TDriverEntry& driver : drivers_) {
    // Giving the list as parent appends the item and makes the list its owner, so clear() deletes
    // it.
    auto* item = new QListWidgetItem(DriverListLine(driver), NDSROMLst);
    item->setSizeHint(QSize(NDSROMLst->fontMetrics().horizontalAdvance(item->text()), lineHeight_));
  }
}

void TMain::applyCaptions() {
  for (QWidget* control :
       {static_cast<QWidget*>(Title1Lbl), static_cast<QWidget*>(Title2Lbl), static_cast<QWidget*>(Title3Lbl),
        static_cast<QWidget*>(SetupBtn), static_cast<QWidget*>(CancelBtn)})
    SetMLCaption(control);
  // The list is filled before the language is known; its hint is worded now.
  NoDriverLbl->setText(NoDriversText(paths_.DriverDir));
  NoDriverLbl->setVisible(drivers_.isEmpty());
  applyToolTips();
}

void TMain::applyToolTips() {
  NDSROMLst->setToolTip(GetMLStr(
      QStringLiteral("The drivers found in the DLDI folder (name and device); Create makes two patched files for each.|"
                     "DLDIフォルダで見つかったドライバ（名前とデバイス）です。「作成」でそれぞれ2つのパッチ済みファイル"
                     "を作ります。")));
  SetupBtn->setToolTip(GetMLStr(QStringLiteral(
      "Write tessaro2 and tessaro2_DirectBoot with each driver patched in, next to this program.|"
      "各ドライバをパッチした tessaro2 と tessaro2_DirectBoot を、このプログラムのフォルダに作成します。")));
  CancelBtn->setToolTip(
      GetMLStr(QStringLiteral("Close the window without writing anything.|"
                              "何も作成せずにウィンドウを閉じます。")));
}

// Starts one run on the worker. The job is a copy of the paths and drivers, so the worker does not
// read those members while the window is in use.
void TMain::SetupBtnClick() {
  // Needed besides the disabled buttons, because this public slot can also be called directly.
  if (run_->running()) return;
  SetupBtn->setEnabled(false);
  // This also silences Escape, which acts only while Cancel is enabled.
  CancelBtn->setEnabled(false);
  result_ = {};
  const CreateJob job{paths_, drivers_};
  // The run cannot be stopped half-way: only its log lines are followed.
  CreateHooks hooks;
  // The hook is called from the run, so the signal is posted through run_ instead of being emitted
  // on the spot. The line is captured by value because the reference may be gone when the posted
  // call runs.
  hooks.progress = [this](const QString& line) { run_->post([this, line] { emit logLine(line); }); };
  // result_ is written in the first function and read only in the second, which follows the end of
  // the run; that order is what lets it go without a lock.
  run_->start([this, job, hooks] { result_ = RunCreateBatch(job, hooks, run_->messenger()); },
              [this] { CreateFinished(); });
}

// Listeners of createFinished hear of the end before the completion message appears. Finished does
// not mean free of problems: a run with two failed pairs still counts as completed, shows its
// report as a warning and closes the window.
void TMain::CreateFinished() {
  const bool completed = result_.outcome == CreateOutcome::Finished;
  emit createFinished(completed);
  if (completed) {
    ShowCompletion(this, {CreateCompletionText(result_), result_.folder, HasProblems(result_)}, *messenger_);
    close();
    return;
  }
  // A file error stopped the run; what was written so far stays.
  SetupBtn->setEnabled(true);
  // The window stays open for another try, which uses the drivers already listed; the folder is
  // not read again.
  CancelBtn->setEnabled(true);
}

void TMain::CancelBtnClick() { close(); }

void TMain::keyPressEvent(QKeyEvent* event) {
  // Escape is the Cancel button's key.
  if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
    // While a run has Cancel disabled, the key is swallowed without effect.
    if (CancelBtn->isEnabled()) CancelBtn->click();
    return;
  }
  QWidget::keyPressEvent(event);
}

void TMain::closeEvent(QCloseEvent* event) {
  // The run is short and cannot be stopped half-way through an image; the
  // window closes once it has ended.
  if (run_->running()) {
    event->ignore();
    run_->closeWhenFinished(this);
    return;
  }
  QWidget::closeEvent(event);
}

// Usage is checked before the window exists, because constructing TMain already empties the log.
// The window lives on the stack and is destroyed once the event loop has returned.
int RunDriverstampWindow(QApplication& app, const CommandLine& cl) {
  if (!UsageIsValid(cl)) return kExitUsage;
  TMain window(AppDirArgument(cl));
  window.show();
  return app.exec();
}
