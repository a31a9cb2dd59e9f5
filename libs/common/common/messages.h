// SPDX-License-Identifier: MIT
#pragma once
// One message interface with three faces: a message box in a window
// (libs/widgets), a line on standard error in batch mode, a recorder in tests.
// Engines take a Messenger& and never know which face they talk to.
#include <QString>
#include <QStringList>

// The buttons a question offers.
enum class Answers { OkCancel, YesNo };

class Messenger {
 public:
  virtual ~Messenger() = default;
  // Information, with an OK button.
  virtual void show(const QString& text) = 0;
  // A failure, with an OK button: a window shows it with the error icon.
  virtual void error(const QString& text) = 0;
  // A question: true for OK or Yes.
  virtual bool ask(const QString& text, Answers answers = Answers::OkCancel) = 0;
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
  void error(const QString& text) override;
  bool ask(const QString& text, Answers answers = Answers::OkCancel) override;
  void fatal(const QString& text) override;  // prints, then exit(1)

 private:
  bool answer_;
};

// Tests: records what would have been shown; questions take scripted answers.
// shown holds every message in order, failures included; errors only the
// failures; answerSets the buttons each question offered.
class RecordingMessenger : public Messenger {
 public:
  void show(const QString& text) override { shown << text; }
  void error(const QString& text) override {
    shown << text;
    errors << text;
  }
  bool ask(const QString& text, Answers offered = Answers::OkCancel) override {
    asked << text;
    answerSets << offered;
    return answers.isEmpty() ? defaultAnswer : answers.takeFirst();
  }
  void fatal(const QString& text) override { fatals << text; }

  QStringList shown, errors, asked, fatals;
  QList<Answers> answerSets;
  QList<bool> answers;
  bool defaultAnswer = true;
};

// The messenger the process uses for fatal errors of the bilingual text unit
// and other process-wide reports. Defaults to a StderrMessenger.
Messenger& AppMessenger();
void SetAppMessenger(Messenger* messenger);  // nullptr restores the default
