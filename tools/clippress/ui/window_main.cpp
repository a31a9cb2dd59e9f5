// SPDX-License-Identifier: MIT
#include "ui/window_main.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "common/apppaths.h"
#include "common/cli.h"
#include "common/inifile.h"
#include "common/mltext.h"
#include "dpgfile.h"
#include "source.h"
#include "widgets/filedialogs.h"
#include "widgets/mlcaption.h"
#include "widgets/named.h"
#include "widgets/pictureimage.h"
#include "widgets/runcontroller.h"
#include "widgets/startup.h"
#include "widgets/toolwindow.h"

namespace {
const QString kAppTitle = QStringLiteral("DPG video maker for Tessaro2.");
constexpr int kSourceRole = Qt::UserRole;
constexpr int kOutputRole = Qt::UserRole + 1;  // set once the DPG is written
constexpr int kSecondsRole = Qt::UserRole + 2;
constexpr int kReadyRole = Qt::UserRole + 3;     // waiting to be converted
constexpr int kReadableRole = Qt::UserRole + 4;  // FFmpeg opens it as a video

enum class RowState { Waiting, Unreadable, Converting, Done, Failed, Stopped };

QString StateText(RowState state) {
  switch (state) {
    case RowState::Waiting:
      return GetMLStr(QStringLiteral("waiting|待機中"));
    case RowState::Unreadable:
      return GetMLStr(QStringLiteral("cannot be read|読み込めません"));
    case RowState::Converting:
      return GetMLStr(QStringLiteral("converting...|変換中…"));
    case RowState::Done:
      return GetMLStr(QStringLiteral("done|完了"));
    case RowState::Failed:
      return GetMLStr(QStringLiteral("failed|失敗"));
    case RowState::Stopped:
      return GetMLStr(QStringLiteral("stopped|中止"));
  }
  return {};
}

QString Clock(double seconds) {
  const int s = int(seconds + 0.5);
  return QStringLiteral("%1:%2:%3").arg(s / 3600).arg(s / 60 % 60, 2, 10, QChar(u'0')).arg(s % 60, 2, 10, QChar(u'0'));
}

// The queue's own messenger: a failure's reason goes to its row and the
// summary, not into a box per file that would hold the queue.
class QuietMessenger : public Messenger {
 public:
  void show(const QString&) override {}
  void error(const QString&) override {}
  bool ask(const QString&, Answers) override { return false; }
  void fatal(const QString&) override {}
};
}  // namespace

TMain::TMain(Messenger* messenger, QWidget* parent)
    : QWidget(parent), frame_(new ToolWindow(this, messenger, kAppTitle)) {
  setObjectName(QStringLiteral("Main"));
  playerPath = ProgramDir() + QStringLiteral("clipview");
  buildControls();
  frame_->makeStartup(TSelML::Variant::Standard, ProgramName() + QStringLiteral(".ini"),
                      {{}, [this] { StartupTimerTimer(); }});
  frame_->takeDrops([this](const QStringList& paths) { AddFiles(paths); }, [this] { return !running(); });
  setWindowTitle(kAppTitle);
  frame_->startup()->arm();
}

TMain::~TMain() { frame_->run()->abandon(); }

StartupSequence* TMain::startup() const { return frame_->startup(); }

bool TMain::running() const { return frame_->run()->running(); }

void TMain::StartupTimerTimer() {
  LoadSettings();
  for (QWidget* w :
       std::initializer_list<QWidget*>{DDLbl, AddBtn, RemoveBtn, OutputBtn, MonoChk, StartBtn, CancelBtn, PlayBtn})
    SetMLCaption(w);
  SetMLItems(FitCmb);
  for (int c = 0; c < FileLst->columnCount(); ++c)
    FileLst->headerItem()->setText(c, GetMLStr(FileLst->headerItem()->text(c)));
  auto* form = findChild<QFormLayout*>();
  for (int r = 0; r < form->rowCount(); ++r)
    if (auto* label = qobject_cast<QLabel*>(
            form->itemAt(r, QFormLayout::LabelRole) ? form->itemAt(r, QFormLayout::LabelRole)->widget() : nullptr))
      SetMLCaption(label);
  FpsSpn->setSpecialValueText(GetMLStr(QStringLiteral("as the video|元のまま")));
  ShowToolTips();
}

void TMain::LoadSettings() {
  loaded_ = PressSettingsTable().load(IniFile(SettingsPath()));
  OutputEdt->setText(loaded_.OutputFolder);
  FitCmb->setCurrentIndex(loaded_.Fit == int(FitMode::Crop) ? 1 : 0);
  FpsSpn->setValue(loaded_.FramesPerSecond);
  VideoKbpsSpn->setValue(loaded_.VideoKbps);
  DpgCmb->setCurrentIndex(std::clamp(loaded_.DpgVersion, 0, kDpgNewestVersion));
  MonoChk->setChecked(loaded_.Mono);
  settingsLoaded_ = true;
}

PressSettings TMain::settings() const {
  PressSettings s = loaded_;
  s.OutputFolder = OutputEdt->text().trimmed();
  s.Fit = FitCmb->currentIndex() == 1 ? int(FitMode::Crop) : int(FitMode::Letterbox);
  s.FramesPerSecond = FpsSpn->value();
  s.VideoKbps = VideoKbpsSpn->value();
  s.DpgVersion = DpgCmb->currentIndex();
  s.Mono = MonoChk->isChecked();
  return s;
}

void TMain::SaveSettings() {
  IniFile ini(SettingsPath());
  PressSettingsTable().save(settings(), ini);
  QString error;
  if (!ini.save(&error)) frame_->messenger().error(error);
}

void TMain::AddFiles(const QStringList& paths) {
  for (const QString& path : paths) {
    const SourceFacts facts = ProbeSource(path);
    auto* item = new QTreeWidgetItem(FileLst);
    item->setText(FileColumn, QFileInfo(path).fileName());
    item->setToolTip(FileColumn, path);
    item->setData(FileColumn, kSourceRole, path);
    item->setData(FileColumn, kSecondsRole, facts.seconds);
    item->setData(FileColumn, kReadyRole, facts.problem.isEmpty());
    item->setData(FileColumn, kReadableRole, facts.problem.isEmpty());
    item->setText(LengthColumn, facts.problem.isEmpty() ? Clock(facts.seconds) : QString());
    item->setText(StateColumn, StateText(facts.problem.isEmpty() ? RowState::Waiting : RowState::Unreadable));
    item->setToolTip(StateColumn, facts.problem);
  }
  if (!FileLst->currentItem() && FileLst->topLevelItemCount() > 0) FileLst->setCurrentItem(FileLst->topLevelItem(0));
  UpdateButtons();
}

// The folder of the last video in the queue, where the next ones likely are;
// empty when the queue is empty.
QString TMain::ListedFolder() const {
  const int count = FileLst->topLevelItemCount();
  if (count == 0) return {};
  return QFileInfo(FileLst->topLevelItem(count - 1)->data(FileColumn, kSourceRole).toString()).absolutePath();
}

void TMain::AddBtnClick() {
  AddDlg->setWindowTitle(GetMLStr(QStringLiteral("Add videos|動画を追加")));
  if (ExecFileDialog(AddDlg, {}, ListedFolder()) == QDialog::Accepted) AddFiles(AddDlg->selectedFiles());
}

void TMain::ShowPreview() {
  const QTreeWidgetItem* item = FileLst->currentItem();
  PreviewImg->clear();
  if (!item || !item->data(FileColumn, kReadableRole).toBool()) return;
  const Picture picture = PreviewFirstFrame(item->data(FileColumn, kSourceRole).toString(),
                                            FitCmb->currentIndex() == 1 ? FitMode::Crop : FitMode::Letterbox, nullptr);
  if (!picture.isNull()) PreviewImg->setPixmap(QPixmap::fromImage(PictureToImage(picture)));
}

void TMain::UpdateButtons() {
  const bool busy = running();
  const QTreeWidgetItem* item = FileLst->currentItem();
  AddBtn->setEnabled(!busy);
  RemoveBtn->setEnabled(!busy && !FileLst->selectedItems().isEmpty());
  StartBtn->setEnabled(!busy && FileLst->topLevelItemCount() > 0);
  CancelBtn->setEnabled(busy);
  PlayBtn->setEnabled(item && !item->data(FileColumn, kOutputRole).isNull() && QFileInfo(playerPath).isExecutable());
  for (QWidget* w :
       std::initializer_list<QWidget*>{OutputEdt, OutputBtn, FitCmb, FpsSpn, VideoKbpsSpn, DpgCmb, MonoChk})
    w->setEnabled(!busy);
}

void TMain::StartBtnClick() {
  if (running()) return;
  const PressSettings s = settings();
  if (const QString problem = SettingsProblem(s); !problem.isEmpty()) return frame_->messenger().error(problem);
  QList<Job> jobs;
  queueSeconds_ = doneSeconds_ = 0;
  written_ = failed_ = 0;
  failures_.clear();
  for (int row = 0; row < FileLst->topLevelItemCount(); ++row) {
    QTreeWidgetItem* item = FileLst->topLevelItem(row);
    if (!item->data(FileColumn, kReadyRole).toBool()) continue;
    const QString source = item->data(FileColumn, kSourceRole).toString();
    jobs.append({row, source, DpgPathFor(source, s.OutputFolder), item->data(FileColumn, kSecondsRole).toDouble()});
    queueSeconds_ += jobs.last().seconds;
  }
  if (jobs.isEmpty())
    return frame_->messenger().show(
        GetMLStr(QStringLiteral("Nothing is waiting to be converted.|変換待ちのファイルがありません。")));
  clock_.start();
  frame_->run()->start([this, jobs, s] { RunQueue(jobs, s); }, [this] { RunEnded(); });
  UpdateButtons();
}

void TMain::CancelBtnClick() { frame_->run()->cancel(); }

void TMain::PlayBtnClick() {
  const QTreeWidgetItem* item = FileLst->currentItem();
  if (!item || item->data(FileColumn, kOutputRole).isNull()) return;
  const QString dpg = item->data(FileColumn, kOutputRole).toString();
  if (QProcess::startDetached(playerPath, {dpg}))
    emit playStarted(dpg);
  else
    frame_->messenger().error(GetMLStr(QStringLiteral("clipview cannot be started.|clipview を起動できません。")) +
                              u'\n' + playerPath);
}

void TMain::RunQueue(const QList<Job>& jobs, const PressSettings& settings) {
  RunController& run = *frame_->run();
  QuietMessenger quiet;
  for (const Job& job : jobs) {
    if (run.cancelRequested()) break;
    run.post([this, job] { FileLst->topLevelItem(job.row)->setText(StateColumn, StateText(RowState::Converting)); });
    const PressHooks hooks = run.hooks<PressProgress>([this, job](const PressProgress& p) { ShowProgress(job, p); });
    const PressResult result = PressClip({job.source, job.output, settings}, hooks, quiet);
    run.post([this, job, result] { FileDone(job, result); });
  }
}

void TMain::ShowProgress(const Job& job, const PressProgress& p) {
  const double fraction = p.estimated > 0 ? std::min(1.0, double(p.frames) / double(p.estimated)) : 0.0;
  FilePrgBar->setValue(int(fraction * 100));
  const double done = doneSeconds_ + fraction * job.seconds;
  QueuePrgBar->setValue(queueSeconds_ > 0 ? int(done * 100 / queueSeconds_) : 0);
  const double elapsed = double(clock_.elapsed()) / 1000;
  if (done > 0)
    TimeLbl->setText(
        GetMLStr(QStringLiteral("Time left: %1|残り時間: %1")).arg(Clock(elapsed * (queueSeconds_ - done) / done)));
}

void TMain::FileDone(const Job& job, const PressResult& result) {
  QTreeWidgetItem* item = FileLst->topLevelItem(job.row);
  doneSeconds_ += job.seconds;
  FilePrgBar->setValue(0);
  switch (result.outcome) {
    case PressOutcome::Written:
      ++written_;
      item->setData(FileColumn, kOutputRole, result.output);
      item->setData(FileColumn, kReadyRole, false);
      item->setText(StateColumn, StateText(RowState::Done));
      item->setToolTip(StateColumn, result.output);
      break;
    case PressOutcome::Failed:
      ++failed_;
      failures_ << result.reason;
      item->setText(StateColumn, StateText(RowState::Failed));
      item->setToolTip(StateColumn, result.reason);
      break;
    case PressOutcome::Cancelled:
      item->setText(StateColumn, StateText(RowState::Stopped));
      break;
  }
  UpdateButtons();
}

void TMain::RunEnded() {
  const bool cancelled = frame_->run()->cancelled();
  UpdateButtons();
  QueuePrgBar->setValue(cancelled ? QueuePrgBar->value() : 100);
  TimeLbl->clear();
  QString summary =
      GetMLStr(QStringLiteral("%1 written, %2 failed.|作成 %1 件、失敗 %2 件。")).arg(written_).arg(failed_);
  if (cancelled) summary += u' ' + GetMLStr(QStringLiteral("Stopped.|中止しました。"));
  DDLbl->setText(summary);
  const QString text = (QStringList{summary} + failures_).join(u'\n');
  if (failed_ > 0)
    frame_->messenger().error(text);
  else
    frame_->messenger().show(text);
  emit runFinished();
}

void TMain::closeEvent(QCloseEvent* event) {
  if (running()) {
    event->ignore();
    RunController& run = *frame_->run();
    if (run.cancelled() ||
        run.askToStop(GetMLStr(QStringLiteral("Videos are being converted. Stop and close the window?|"
                                              "動画を変換中です。中止してウィンドウを閉じますか？"))))
      run.closeWhenFinished(this);
    return;
  }
  if (settingsLoaded_) SaveSettings();
  event->accept();
}

int RunClippressWindow(QApplication& app, const CommandLine& cl) {
  TMain window;
  // Files named on the command line wait in the queue.
  QObject::connect(window.startup(), &StartupSequence::finished, &window,
                   [&window, files = cl.positional] { window.AddFiles(files); });
  window.show();
  return app.exec();
}
