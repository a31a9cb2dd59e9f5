// SPDX-License-Identifier: MIT
#pragma once
// One message interface with three faces: a message box in a window
// (libs/widgets), a line on standard error in batch mode, a recorder in tests.
// Engines take a Messenger& and never know which face they talk to.
#include <QString>
#include <QStringList>

class Messenger {
 public:
  virtual ~Messenger() = default;
  // An information or error message with an OK button.
  virtual void show(const QString& text) = 0;
  // A question with OK/Cancel or Yes/No: true for OK or Yes.
  virtual bool ask(const QString& text) = 0;
  // An unrecoverable inconsistency: the message is shown and the program ends
  // (a window asks the application to quit; batch mode exits with status 1).
  virtual void fatal(const QString& text) = 0;
};

// Batch mode: every message is one line on standard error. Questions are
// answered with the given default, since nobody is there to answer them.
class StderrMessenger : public Messenger {
 public:
  explicit StderrMessenger(bool answer = true) : answer_(answer) {}
  void show(const QString& text) override;
  bool ask(const QString& text) override;
  void fatal(const QString& text) override;  // prints, then exit(1)

 private:
  bool answer_;
};

// Tests: records what would have been shown; questions take scripted answers.
class RecordingMessenger : public Messenger {
 public:
  void show(const QString& text) override { shown << text; }
  bool ask(const QString& text) override {
    asked << text;
    return answers.isEmpty() ? defaultAnswer : answers.takeFirst();
  }
  void fatal(const QString& text) override { fatals << text; }

  QStringList shown, asked, fatals;
  QList<bool> answers;
  bool defaultAnswer = true;
};

// The messenger the process uses for fatal errors of the bilingual text unit
// and other process-wide reports. Defaults to a StderrMessenger.
Messenger& AppMessenger();
void SetAppMessenger(Messenger* messenger);  // nullptr restores the default
