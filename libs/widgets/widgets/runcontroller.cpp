// SPDX-License-Identifier: MIT
#include "widgets/runcontroller.h"

#include <QThread>
#include <algorithm>
#include <utility>

#include <sys/resource.h>
#include <unistd.h>

namespace {
// How much nicer than the window a run is: the desktop stays responsive while
// a long conversion uses every core.
constexpr int kRunNiceIncrement = 10;
constexpr int kNicest = 19;

// Linux ignores Qt's thread priorities under the normal scheduling policy,
// so the run's thread takes a higher nice value of its own. Nice values are
// per thread on Linux, and threads the job starts inherit it.
void LowerThisThreadsPriority() {
  const pid_t self = gettid();
  const int current = getpriority(PRIO_PROCESS, id_t(self));
  setpriority(PRIO_PROCESS, id_t(self), std::min(kNicest, current + kRunNiceIncrement));
}
}  // namespace

RunController::RunController(Messenger& target, QObject* parent) : QObject(parent), target_(target) {}

RunController::~RunController() { abandon(); }

bool RunController::start(std::function<void()> job, std::function<void()> onFinished) {
  if (worker_) return false;
  onFinished_ = std::move(onFinished);
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    abandoned_ = false;
  }
  cancel_ = false;
  worker_ = QThread::create([job = std::move(job)] {
    LowerThisThreadsPriority();
    job();
  });
  connect(worker_, &QThread::finished, this, &RunController::onWorkerFinished, Qt::QueuedConnection);
  worker_->start(QThread::LowPriority);
  return true;
}

bool RunController::askToStop(const QString& question) {
  if (!worker_ || cancel_ || asking_) return false;
  asking_ = true;
  const bool stop = target_.ask(question);
  {
    // The answer is in place before the held worker goes on.
    const std::lock_guard<std::mutex> lock(mutex_);
    if (stop && worker_) cancel_ = true;
    asking_ = false;
  }
  changed_.notify_all();
  closePending();
  return stop;
}

void RunController::cancel() {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    cancel_ = true;
  }
  changed_.notify_all();
}

void RunController::closeWhenFinished(QWidget* window) {
  closeAfterRun_ = window;
  closePending();
}

void RunController::closePending() {
  if (worker_ || asking_ || !closeAfterRun_) return;
  QWidget* window = closeAfterRun_;
  closeAfterRun_.clear();
  window->close();
}

void RunController::abandon() {
  if (!worker_) return;
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    cancel_ = true;
    abandoned_ = true;
  }
  changed_.notify_all();
  disconnect(worker_, nullptr, this, nullptr);
  worker_->wait();
  delete worker_;
  worker_ = nullptr;
  onFinished_ = nullptr;
  closeAfterRun_.clear();
}

void RunController::onWorkerFinished() {
  if (!worker_) return;
  worker_->wait();
  delete worker_;
  worker_ = nullptr;
  cancel_ = false;
  // Taken before it runs: a completion that starts the next run sets that
  // run's own.
  const std::function<void()> completion = std::exchange(onFinished_, nullptr);
  emit finished();
  if (completion) completion();
  closePending();
}

void RunController::waitWhileAsking(std::unique_lock<std::mutex>& lock) {
  const auto answered = [this] { return !asking_ || abandoned_; };
  if (answered()) return;
  held_ = true;
  changed_.wait(lock, answered);
  held_ = false;
}

bool RunController::cancelRequested() {
  holdWhileAsking();
  return cancel_;
}

void RunController::holdWhileAsking() {
  std::unique_lock<std::mutex> lock(mutex_);
  waitWhileAsking(lock);
}

// call: one message to the window's messenger; its answer for a question.
bool RunController::deliver(std::function<bool(Messenger&)> message) {
  auto call = [this, message = std::move(message)] { return message(target_); };
  if (QThread::currentThread() == thread()) return call();

  // The request travels as a shared record, so that a worker released by
  // abandon() never waits for it and a late answer harms nothing.
  struct Request {
    bool done = false;
    bool answer = false;
  };
  auto request = std::make_shared<Request>();
  std::unique_lock<std::mutex> lock(mutex_);
  waitWhileAsking(lock);
  if (abandoned_) return false;
  post([this, request, call] {
    {
      const std::lock_guard<std::mutex> gone(mutex_);
      if (abandoned_) return;  // nobody waits for it any more
    }
    const bool answer = call();
    {
      const std::lock_guard<std::mutex> done(mutex_);
      request->answer = answer;
      request->done = true;
    }
    changed_.notify_all();
  });
  changed_.wait(lock, [&] { return request->done || abandoned_; });
  return request->done && request->answer;
}

void RunController::WorkerMessenger::show(const QString& text) {
  run_.deliver([text](Messenger& m) {
    m.show(text);
    return true;
  });
}

void RunController::WorkerMessenger::error(const QString& text) {
  run_.deliver([text](Messenger& m) {
    m.error(text);
    return true;
  });
}

bool RunController::WorkerMessenger::ask(const QString& text, Answers answers) {
  return run_.deliver([text, answers](Messenger& m) { return m.ask(text, answers); });
}

void RunController::WorkerMessenger::fatal(const QString& text) {
  run_.deliver([text](Messenger& m) {
    m.fatal(text);
    return true;
  });
}
