#pragma once
// A run's worker: executes one job on its own thread at a lower priority, so
// the window thread stays responsive. Progress and messages travel back
// through queued signals of the window (or the BoxMessenger); a cancel is an
// atomic flag the job checks where the run checks it.
#include <QThread>
#include <functional>

class JobThread : public QThread {
  Q_OBJECT
 public:
  explicit JobThread(std::function<void()> job, QObject* parent = nullptr) : QThread(parent), job_(std::move(job)) {}
  void startLow() { start(QThread::LowPriority); }

 protected:
  void run() override { job_(); }

 private:
  std::function<void()> job_;
};
