// SPDX-License-Identifier: MIT
// The run controller: a job on a worker thread whose messages, progress and
// end come back to the window thread, the stop question that holds the
// worker, closing after a run, and a destructor that never hangs.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QThread>
#include <QWidget>
#include <atomic>
#include <thread>

#include <sys/resource.h>
#include <unistd.h>

#include "common/messages.h"
#include "widgets/runcontroller.h"

namespace {

constexpr int kTimeoutMs = 10000;

// Records every message with the thread it was shown on; questions take
// the scripted answer, after an optional action (run inside the question).
class ThreadRecorder : public Messenger {
 public:
  void show(const QString& text) override { record(text); }
  void error(const QString& text) override { record(text); }
  bool ask(const QString& text, Answers) override {
    record(text);
    if (whileAsking) whileAsking();
    return answer;
  }
  void fatal(const QString& text) override { record(text); }

  QStringList texts;
  bool onOtherThread = false;
  bool answer = true;
  std::function<void()> whileAsking;

 private:
  void record(const QString& text) {
    texts << text;
    if (QThread::currentThread() != qApp->thread()) onOtherThread = true;
  }
};

TEST(RunController, MessagesProgressAndTheEndArriveOnTheWindowThread) {
  ThreadRecorder box;
  box.answer = false;
  RunController run(box);
  int finished = 0;
  QObject::connect(&run, &RunController::finished, [&] { ++finished; });
  QStringList progress;
  std::atomic<bool> answered{true};
  QThread::Priority priority = QThread::InheritPriority;
  const int windowNice = getpriority(PRIO_PROCESS, id_t(gettid()));
  int runNice = windowNice, helperNice = windowNice;

  ASSERT_TRUE(run.start([&] {
    priority = QThread::currentThread()->priority();
    runNice = getpriority(PRIO_PROCESS, id_t(gettid()));
    std::thread([&] { helperNice = getpriority(PRIO_PROCESS, id_t(gettid())); }).join();
    run.messenger().show("first");
    answered = run.messenger().ask("second?");
    for (int i = 1; i <= 3; ++i) run.post([&progress, i] { progress << QString::number(i); });
  }));
  EXPECT_TRUE(run.running());
  EXPECT_FALSE(run.start([] {}));  // one run at a time
  EXPECT_TRUE(QTest::qWaitFor([&] { return finished == 1; }, kTimeoutMs));

  EXPECT_EQ(box.texts, QStringList({"first", "second?"}));
  EXPECT_FALSE(box.onOtherThread);
  EXPECT_FALSE(answered);
  EXPECT_EQ(progress, QStringList({"1", "2", "3"}));
  EXPECT_FALSE(run.running());
  EXPECT_EQ(priority, QThread::LowPriority);
  // The scheduler sees it too, for the run's thread and the threads it starts.
  if (windowNice < 19) {
    EXPECT_GT(runNice, windowNice);
  }
  EXPECT_EQ(helperNice, runNice);
}

// A worker that steps until it is told to stop, counting its cancel checks.
struct SteppingJob {
  std::atomic<int> steps{0}, checks{0};
  void operator()(RunController& run) {
    for (;;) {
      ++checks;
      if (run.cancelRequested()) return;
      ++steps;
    }
  }
};

TEST(RunController, TheStopQuestionHoldsTheWorkerUntilItIsAnswered) {
  for (const bool stop : {true, false}) {
    SCOPED_TRACE(stop ? "OK" : "Cancel");
    ThreadRecorder box;
    box.answer = stop;
    RunController run(box);
    bool finished = false;
    QObject::connect(&run, &RunController::finished, [&] { finished = true; });
    SteppingJob job;
    int stepsWhileAsked = -1;
    box.whileAsking = [&] {
      // The worker comes to its next check and stays there.
      EXPECT_TRUE(QTest::qWaitFor([&] { return run.workerHeld(); }, kTimeoutMs));
      stepsWhileAsked = job.steps;
      EXPECT_TRUE(run.asking());
    };
    ASSERT_TRUE(run.start([&] { job(run); }));
    EXPECT_TRUE(QTest::qWaitFor([&] { return job.steps > 0; }, kTimeoutMs));

    EXPECT_EQ(run.askToStop("Stop?"), stop);
    EXPECT_FALSE(run.asking());
    if (stop) {
      EXPECT_TRUE(QTest::qWaitFor([&] { return finished; }, kTimeoutMs));
      EXPECT_EQ(job.steps, stepsWhileAsked);  // no step after the OK
    } else {
      EXPECT_TRUE(QTest::qWaitFor([&] { return job.steps > stepsWhileAsked + 100; }, kTimeoutMs));
      EXPECT_FALSE(finished);
      run.cancel();
      EXPECT_TRUE(QTest::qWaitFor([&] { return finished; }, kTimeoutMs));
    }
    // No question once nothing runs.
    EXPECT_FALSE(run.askToStop("Stop?"));
    EXPECT_EQ(box.texts.size(), 1);
  }
}

TEST(RunController, ClosesTheWindowOnlyOnceTheRunHasEnded) {
  ThreadRecorder box;
  RunController run(box);
  QWidget window;
  window.show();
  std::atomic<bool> release{false};
  ASSERT_TRUE(run.start([&] {
    while (!release) QThread::yieldCurrentThread();
  }));
  run.closeWhenFinished(&window);
  QApplication::processEvents();
  EXPECT_TRUE(window.isVisible());
  release = true;
  EXPECT_TRUE(QTest::qWaitFor([&] { return !window.isVisible(); }, kTimeoutMs));

  // Without a run the window closes at once.
  window.show();
  run.closeWhenFinished(&window);
  EXPECT_FALSE(window.isVisible());
}

TEST(RunController, DestructionReleasesAWorkerWaitingForAMessage) {
  ThreadRecorder box;
  std::atomic<bool> sending{false}, returned{false};
  bool shown = true;
  {
    RunController run(box);
    ASSERT_TRUE(run.start([&] {
      sending = true;
      run.messenger().show("never shown");
      shown = run.messenger().ask("never asked?");
      returned = !run.cancelRequested() ? false : true;
    }));
    // The window thread does not turn its event loop, so the message waits.
    while (!sending) QThread::yieldCurrentThread();
  }
  EXPECT_TRUE(returned);
  EXPECT_FALSE(shown);
  QApplication::processEvents();
  EXPECT_TRUE(box.texts.isEmpty());
}

TEST(RunController, ACompletionThatStartsTheNextRunLeavesThatRunItsOwnCompletion) {
  ThreadRecorder box;
  RunController run(box);
  int finished = 0;
  QObject::connect(&run, &RunController::finished, [&] { ++finished; });
  QStringList ended;
  ASSERT_TRUE(run.start([] {},
                        [&] {
                          ended << QStringLiteral("first");
                          EXPECT_FALSE(run.running()) << "the state is reset before the completion";
                          EXPECT_TRUE(run.start([] {}, [&] { ended << QStringLiteral("second"); }));
                        }));
  ASSERT_TRUE(QTest::qWaitFor([&] { return finished == 2; }, kTimeoutMs));
  EXPECT_EQ(ended, (QStringList{QStringLiteral("first"), QStringLiteral("second")}));
  // A run started without a completion gets none of the earlier ones.
  ASSERT_TRUE(run.start([] {}));
  ASSERT_TRUE(QTest::qWaitFor([&] { return finished == 3; }, kTimeoutMs));
  EXPECT_EQ(ended.size(), 2);
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
