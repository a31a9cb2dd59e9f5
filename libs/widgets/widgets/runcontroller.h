// SPDX-License-Identifier: MIT
#pragma once
// The long run of a window: the job runs on a worker thread at low priority
// while the window thread stays free; the worker's messages and progress are
// carried to the window thread; a cancel is an atomic flag.
//
// The stop question: while the window asks "stop?" (askToStop), a worker that
// reaches cancelRequested() or sends a message waits, without polling, for
// the answer, so that an OK still stops the run before its next step.
//
// Closing: a window that is closed during a run refuses the close and asks;
// closeWhenFinished() closes it once the run has ended (and any open question
// has been answered).
//
// Destruction never hangs on the worker: the destructor (or abandon(), which
// a window calls first in its own destructor, before the members its job
// uses go) cancels the run, releases a worker waiting for a message's answer
// or for the stop question, and waits for the job to return.
//
//   auto result = std::make_shared<Result>();
//   run_->start([this, job, result] {                 // on the worker
//     *result = RunTheJob(job, run_->hooks<Progress>([this](const Progress& p) { ShowProgress(p); }),
//                         run_->messenger());
//   }, [this, result] { RunEnded(*result); });        // on the window thread
#include <QObject>
#include <QPointer>
#include <QWidget>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

#include "common/messages.h"
#include "common/runhooks.h"

class QThread;

class RunController : public QObject {
  Q_OBJECT
 public:
  // target: where messages end up, on the window thread (message boxes, a
  // test recorder).
  explicit RunController(Messenger& target, QObject* parent = nullptr);
  ~RunController() override;

  // ---- window thread ----
  // Starts job on a new worker thread at low priority; false when a run is
  // already going. onFinished (optional) runs on the window thread once the
  // job has returned, after the run's state is reset (so it may start the
  // next run, whose own completion is then the one that follows it).
  bool start(std::function<void()> job, std::function<void()> onFinished = {});
  bool running() const { return worker_ != nullptr; }
  // Asks the question through the target messenger, holding the worker
  // meanwhile; an OK (or Yes) while the run still goes requests the cancel.
  // Returns the answer; false without asking when no run goes, a cancel is
  // already requested or the question is already open.
  bool askToStop(const QString& question);
  bool asking() const { return asking_; }
  // Whether the worker is waiting for the open question's answer now (it
  // goes on only after the answer).
  bool workerHeld() const { return held_; }
  // Requests the cancel without a question.
  void cancel();
  // Whether a cancel is requested, without waiting (any thread).
  bool cancelled() const { return cancel_; }
  // Closes window once the run has ended and no question is open (at once
  // when that is already so).
  void closeWhenFinished(QWidget* window);
  // Cancels, releases the worker from any wait and waits for the job to
  // return; no signal is emitted afterwards. Idempotent.
  void abandon();

  // ---- worker thread ----
  // The messenger for the job: every message is shown on the window thread
  // and the worker waits for it to be answered.
  Messenger& messenger() { return workerMessenger_; }
  // Waits while the stop question is open, then tells whether the run is to
  // stop.
  bool cancelRequested();
  // Waits while the stop question is open.
  void holdWhileAsking();
  // Runs f on the window thread later, without waiting (progress). Dropped
  // when the controller is gone by then.
  template <typename F>
  void post(F&& f) {
    QMetaObject::invokeMethod(this, std::forward<F>(f), Qt::QueuedConnection);
  }
  // The hooks record of an engine's run on this controller: show(progress)
  // runs on the window thread, the cancel request is cancelRequested().
  template <typename Progress>
  RunHooks<Progress> hooks(std::function<void(const Progress&)> show = {}) {
    RunHooks<Progress> h;
    if (show) h.progress = [this, show](const Progress& p) { post([show, p] { show(p); }); };
    h.cancelRequested = [this] { return cancelRequested(); };
    return h;
  }

 signals:
  // On the window thread once the job has returned; the run's state is
  // reset first, so a slot may start the next run.
  void finished();

 private:
  class WorkerMessenger : public Messenger {
   public:
    explicit WorkerMessenger(RunController& run) : run_(run) {}
    void show(const QString& text) override;
    void error(const QString& text) override;
    bool ask(const QString& text, Answers answers = Answers::OkCancel) override;
    void fatal(const QString& text) override;

   private:
    RunController& run_;
  };
  bool deliver(std::function<bool(Messenger&)> message);
  void waitWhileAsking(std::unique_lock<std::mutex>& lock);
  void onWorkerFinished();
  void closePending();

  Messenger& target_;
  WorkerMessenger workerMessenger_{*this};
  QThread* worker_ = nullptr;
  std::function<void()> onFinished_;
  QPointer<QWidget> closeAfterRun_;

  // Shared with the worker.
  std::mutex mutex_;
  std::condition_variable changed_;
  std::atomic<bool> cancel_{false};
  std::atomic<bool> asking_{false};
  std::atomic<bool> held_{false};
  bool abandoned_ = false;  // under mutex_
};
