// SPDX-License-Identifier: MIT
#include "ui/window_main.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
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
#include "outputs.h"
#include "source.h"
#include "widgets/completion.h"
#include "widgets/filedialogs.h"
#include "widgets/mlcaption.h"
#include "widgets/named.h"
#include "widgets/pictureimage.h"
#include "widgets/runcontroller.h"
#include "widgets/startup.h"
#include "widgets/toolwindow.h"

namespace {
// Runs the window's queue: files are probed into rows, Start turns the rows into jobs, RunQueue()
// converts them one after another, and RunEnded() sums up. The data roles on a row's first column
// hold its lasting state, while the counters, failures and renames belong to a single run and are
// reset by Start. RunQueue() touches widgets only inside the callbacks it gives to the run
// controller. Jobs refer to rows by index, so no row may be removed until the run is over.
const QString kAppTitle = QStringLiteral("DPG video maker for Tessaro2.");
// Ready and readable together tell a row's state: both true is waiting, both false is unreadable,
// and readable but not ready is already written. A failed or stopped row stays ready, so the next
// Start takes it again.
constexpr int kSourceRole = Qt::UserRole;
constexpr int kOutputRole = Qt::UserRole + 1;  // set once the DPG is written
constexpr int kSecondsRole = Qt::UserRole + 2;
constexpr int kReadyRole = Qt::UserRole + 3;     // waiting to be converted
constexpr int kReadableRole = Qt::UserRole + 4;  // FFmpeg opens it as a video

// Used only to choose the text of the state column; decisions are made from the data roles, never
// from this.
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

// Rounds to the nearest second before splitting: 3725.4 becomes 3725 and shows as 1:02:05, and
// 59.5 becomes 60 and shows as 0:01:00. Hours are not padded or limited.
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
  // Answers false at once, so a question can't make the queue wait for someone at the screen.
  bool ask(const QString&, Answers) override { return false; }
  void fatal(const QString&) override {}
};

// A summary names this many failures, then how many more.
constexpr int kFailuresNamed = 10;

// Compares by relative path, not by text prefix: from /v/a the file /v/ab/c.dpg is ../ab/c.dpg and
// is not held, though the names begin alike. Testing for "../" with its slash keeps a file whose
// name merely begins with two dots.
bool Holds(const QString& folder, const QString& file) {
  const QString relative = QDir(folder).relativeFilePath(file);
  return relative != QLatin1String("..") && !relative.startsWith(QLatin1String("../"));
}

// The deepest folder that holds every one of the files: their own folder
// when they share one.
QString FolderHoldingAll(const QStringList& files) {
  // The list must not be empty; RunEnded() calls this only when something was written.
  QString folder = QFileInfo(files.first()).absolutePath();
  // Climbs only as far as each file needs, and a parent still holds the files passed before. For
  // /v/a/1.dpg and /v/b/2.dpg it starts at /v/a and moves up to /v. The root test ends the climb
  // when there is no parent left.
  for (const QString& file : files)
    while (!Holds(folder, file) && !QDir(folder).isRoot()) folder = QFileInfo(folder).absolutePath();
  return folder;
}
}  // namespace

TMain::TMain(Messenger* messenger, QWidget* parent)
    : QWidget(parent), frame_(new ToolWindow(this, messenger, kAppTitle)) {
  setObjectName(QStringLiteral("Main"));
  // Set before buildControls(), whose last step checks whether this program can be run.
  playerPath = ProgramDir() + QStringLiteral("clipview");
  buildControls();
  frame_->makeStartup(TSelML::Variant::Standard, ProgramName() + QStringLiteral(".ini"),
                      {{}, [this] { StartupTimerTimer(); }});
  frame_->takeDrops([this](const QStringList& paths) { AddFiles(paths); }, [this] { return !running(); });
  setWindowTitle(kAppTitle);
  // Armed last, when the controls that StartupTimerTimer() fills and translates exist.
  frame_->startup()->arm();
}

// The run's callbacks hold a pointer to this window, so the run is dealt with before the members
// they use are destroyed.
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
  // The form's labels have no members of their own. The row of the mono check box has no label
  // item, hence the null test before widget().
  for (int r = 0; r < form->rowCount(); ++r)
    if (auto* label = qobject_cast<QLabel*>(
            form->itemAt(r, QFormLayout::LabelRole) ? form->itemAt(r, QFormLayout::LabelRole)->widget() : nullptr))
      SetMLCaption(label);
  FpsSpn->setSpecialValueText(GetMLStr(QStringLiteral("as the video|元のまま")));
  ShowToolTips();
}

void TMain::LoadSettings() {
  // The whole set is kept because settings() starts from it: a setting without a control here
  // survives the next save.
  loaded_ = PressSettingsTable().load(IniFile(SettingsPath()));
  OutputEdt->setText(loaded_.OutputFolder);
  FitCmb->setCurrentIndex(loaded_.Fit == int(FitMode::Crop) ? 1 : 0);
  FpsSpn->setValue(loaded_.FramesPerSecond);
  VideoKbpsSpn->setValue(loaded_.VideoKbps);
  // An index outside the list would leave the box with no selection, and settings() would then
  // read back -1; a version out of range selects the nearest one instead.
  DpgCmb->setCurrentIndex(std::clamp(loaded_.DpgVersion, 0, kDpgNewestVersion));
  MonoChk->setChecked(loaded_.Mono);
  // Until this is set, the controls hold only their initial values, and closeEvent() must not
  // write those over the stored settings.
  settingsLoaded_ = true;
}

PressSettings TMain::settings() const {
  PressSettings s = loaded_;
  // A folder of nothing but spaces counts as empty, which means beside each video.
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
  // A failed save is reported but doesn't keep the window open.
  if (!ini.save(&error)) frame_->messenger().error(error);
}

void TMain::AddFiles(const QStringList& paths) {
  for (const QString& path : paths) {
    // A file that can't be read still gets a row, with the reason as the tool tip of its state;
    // StartBtnClick() later takes the failure's text from there. A path added twice gets two rows.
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
  // Makes the first row current when none is, so that a preview appears without a click; an
  // existing choice is left alone.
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
  // Cleared first, so no earlier picture stays when there is no current row, the file is
  // unreadable or no picture comes back.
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
  // Must stay off during a run: the jobs hold row numbers, and a removal would shift the rows
  // below it.
  RemoveBtn->setEnabled(!busy && !FileLst->selectedItems().isEmpty());
  StartBtn->setEnabled(!busy && FileLst->topLevelItemCount() > 0);
  CancelBtn->setEnabled(busy);
  // The output role has no value until a DPG is written, so the null test means "never converted".
  // This doesn't depend on the run: a finished file can be played while others convert.
  PlayBtn->setEnabled(item && !item->data(FileColumn, kOutputRole).isNull() && QFileInfo(playerPath).isExecutable());
  for (QWidget* w :
       std::initializer_list<QWidget*>{OutputEdt, OutputBtn, FitCmb, FpsSpn, VideoKbpsSpn, DpgCmb, MonoChk})
    w->setEnabled(!busy);
}

// Every file waiting and every file that cannot be read is part of the run:
// the ones that cannot be read count as failed, and no DPG takes the name of
// any of them.
void TMain::StartBtnClick() {
  if (running()) return;
  const PressSettings s = settings();
  if (const QString problem = SettingsProblem(s); !problem.isEmpty()) return frame_->messenger().error(problem);
  QList<QTreeWidgetItem*> items;
  QStringList sources;
  bool waiting = false;
  for (int row = 0; row < FileLst->topLevelItemCount(); ++row) {
    QTreeWidgetItem* item = FileLst->topLevelItem(row);
    const bool ready = item->data(FileColumn, kReadyRole).toBool();
    if (!ready && item->data(FileColumn, kReadableRole).toBool()) continue;  // written by an earlier run
    // Unreadable rows join the run but can't start one by themselves; at least one row must be
    // ready.
    waiting = waiting || ready;
    items << item;
    sources << item->data(FileColumn, kSourceRole).toString();
  }
  if (!waiting)
    return frame_->messenger().show(
        GetMLStr(QStringLiteral("Nothing is waiting to be converted.|変換待ちのファイルがありません。")));

  // The renames go into the summary, not into a box each.
  QuietMessenger quiet;
  // The plan covers unreadable sources too, so its outputs line up with items and the loop below
  // can use one index for both.
  const OutputPlan plan = PlanOutputs({sources, s.OutputFolder, {}}, quiet);
  QList<Job> jobs;
  queueSeconds_ = doneSeconds_ = 0;
  queued_ = int(items.size());
  written_ = failed_ = 0;
  failures_.clear();
  renames_.clear();
  writtenFiles_.clear();
  for (qsizetype i = 0; i < items.size(); ++i) {
    QTreeWidgetItem* item = items[i];
    if (!item->data(FileColumn, kReadyRole).toBool()) {
      // Counted before the run starts, so the unreadable files are already in the totals and need
      // no job.
      ++failed_;
      failures_[FileLst->indexOfTopLevelItem(item)] = item->toolTip(StateColumn);
      continue;
    }
    const PlannedOutput& output = plan.outputs[size_t(i)];
    if (!output.note.isEmpty()) renames_ << output.note;
    jobs.append(
        {FileLst->indexOfTopLevelItem(item), sources[i], output.path, item->data(FileColumn, kSecondsRole).toDouble()});
    // Only files with a job add to the queue's length; the progress is measured against this sum.
    queueSeconds_ += jobs.last().seconds;
  }
  FilePrgBar->setValue(0);
  QueuePrgBar->setValue(0);
  clock_.start();
  // The jobs and settings are captured by copy because the run goes on after this method has
  // returned.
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
    // Checked between files. The jobs not reached keep their waiting text and their ready mark,
    // and RunEnded() counts them as not converted.
    if (run.cancelRequested()) break;
    run.post([this, job] { FileLst->topLevelItem(job.row)->setText(StateColumn, StateText(RowState::Converting)); });
    const PressHooks hooks = run.hooks<PressProgress>([this, job](const PressProgress& p) { ShowProgress(job, p); });
    const PressResult result = PressClip({job.source, job.output, settings}, hooks, quiet);
    // Job and result are copied into the callback, which may run after the loop has moved on.
    run.post([this, job, result] { FileDone(job, result); });
  }
}

void TMain::ShowProgress(const Job& job, const PressProgress& p) {
  // The estimate can be missing or too low, so the fraction is 0 without one and never passes 1.
  const double fraction = p.estimated > 0 ? std::min(1.0, double(p.frames) / double(p.estimated)) : 0.0;
  FilePrgBar->setValue(int(fraction * 100));
  // Files weigh by their length. With videos of 60 and 180 seconds, the first done and the second
  // half done, this is 60 + 90 = 150 of 240, shown as 62 percent. After 100 seconds of work the
  // time left is 100 * 90 / 150 = 60 seconds.
  const double done = doneSeconds_ + fraction * job.seconds;
  QueuePrgBar->setValue(QueuePercent(done));
  const double elapsed = double(clock_.elapsed()) / 1000;
  if (done > 0)
    TimeLbl->setText(
        GetMLStr(QStringLiteral("Time left: %1|残り時間: %1")).arg(Clock(elapsed * (queueSeconds_ - done) / done)));
}

int TMain::QueuePercent(double done) const {
  const int percent = queueSeconds_ > 0 ? int(done * 100 / queueSeconds_) : 0;
  // Held at 99 so that only RunEnded() shows 100, once every file is accounted for.
  return std::min(percent, 99);
}

void TMain::FileDone(const Job& job, const PressResult& result) {
  QTreeWidgetItem* item = FileLst->topLevelItem(job.row);
  FilePrgBar->setValue(0);
  // A failed file counts as done, since its share of the queue is over; a cancelled one doesn't,
  // so the bar stays where the work stopped.
  if (result.outcome != PressOutcome::Cancelled) {
    doneSeconds_ += job.seconds;
    QueuePrgBar->setValue(QueuePercent(doneSeconds_));
  }
  switch (result.outcome) {
    case PressOutcome::Written:
      ++written_;
      writtenFiles_ << result.output;
      // The path enables Play for this row, and dropping the ready mark keeps the next Start from
      // converting it again.
      item->setData(FileColumn, kOutputRole, result.output);
      item->setData(FileColumn, kReadyRole, false);
      item->setText(StateColumn, StateText(RowState::Done));
      item->setToolTip(StateColumn, result.output);
      break;
    case PressOutcome::Failed:
      ++failed_;
      failures_[job.row] = result.reason;
      item->setText(StateColumn, StateText(RowState::Failed));
      item->setToolTip(StateColumn, result.reason);
      break;
    case PressOutcome::Cancelled:
      // Neither counter moves, which is how RunEnded() recognises the file as not converted.
      item->setText(StateColumn, StateText(RowState::Stopped));
      break;
  }
  UpdateButtons();
}

// One summary for the whole queue: every file counted, where the DPG files
// went (with Open folder when any was written), why each failure failed and
// which DPG took another name.
void TMain::RunEnded() {
  UpdateButtons();
  // Relies on FileDone() having run for each finished job. With 5 queued, 2 written and 1 failed,
  // 2 are not converted. A cancel that comes too late to stop anything gives 0 and reads as a
  // complete run.
  const int notConverted = queued_ - written_ - failed_;
  QueuePrgBar->setValue(notConverted == 0 ? 100 : QueuePercent(doneSeconds_));
  TimeLbl->clear();
  const QString summary =
      notConverted == 0
          ? GetMLStr(QStringLiteral("%1 written, %2 failed.|作成 %1 件、失敗 %2 件。")).arg(written_).arg(failed_)
          : GetMLStr(QStringLiteral("Cancelled: %1 written, %2 failed, %3 not converted.|"
                                    "中止しました。作成 %1 件、失敗 %2 件、未変換 %3 件。"))
                .arg(written_)
                .arg(failed_)
                .arg(notConverted);
  DDLbl->setText(summary);
  QStringList lines{summary};
  const QString folder = written_ > 0 ? FolderHoldingAll(writtenFiles_) : QString();
  if (!folder.isEmpty())
    lines << GetMLStr(QStringLiteral("Output folder: %1|出力フォルダ: %1")).arg(QDir::toNativeSeparators(folder));
  lines << FirstLines(failures_.values(), kFailuresNamed, QStringLiteral("... and %1 more.|…ほか %1 件。")) << renames_;
  const QString text = lines.join(u'\n');
  if (!folder.isEmpty())
    ShowCompletion(this, {text, folder, failed_ > 0}, frame_->messenger());
  else if (failed_ > 0)
    frame_->messenger().error(text);
  else
    frame_->messenger().show(text);
  emit runFinished();
}

void TMain::closeEvent(QCloseEvent* event) {
  if (running()) {
    // The window can't go while the run's callbacks still use it, so the close is refused for now.
    // A run already cancelled isn't asked about again.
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

// Return starts, Escape cancels the run and Delete takes the selected files
// off the queue, each as its button does and only when it is enabled; the
// controls that use a key themselves (text in a box) keep it.
void TMain::keyPressEvent(QKeyEvent* event) {
  const struct {
    int key;
    QPushButton* button;
  } keys[] = {
      {Qt::Key_Return, StartBtn}, {Qt::Key_Enter, StartBtn}, {Qt::Key_Escape, CancelBtn}, {Qt::Key_Delete, RemoveBtn}};
  // The keypad's Enter carries the keypad modifier, which is masked out here; combinations such as
  // Ctrl+Return go on to the base class.
  if ((event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier)
    for (const auto& k : keys)
      if (k.key == event->key()) {
        // The key is used up even when its button is disabled, so it does nothing else in that
        // case.
        if (k.button->isEnabled()) k.button->click();
        return;
      }
  QWidget::keyPressEvent(event);
}

int RunClippressWindow(QApplication& app, const CommandLine& cl) {
  // The window lives until exec() returns. The connection is made before the event loop starts and
  // holds its own copy of the file list; an empty list adds no rows.
  TMain window;
  // Files named on the command line wait in the queue.
  QObject::connect(window.startup(), &StartupSequence::finished, &window,
                   [&window, files = cl.positional] { window.AddFiles(files); });
  window.show();
  return app.exec();
}
