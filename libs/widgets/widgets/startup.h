// SPDX-License-Identifier: MIT
#pragma once
// The start-up sequence every bilingual tool runs: the main window's creation
// arms the 1 ms StartupTimer, whose ticks wait until the shown window is on
// screen. Then the sequence runs once: the tool's own preparation (needing
// no language), the language dialog when no language is stored (Cancel ends
// the program), Qt's own texts and the font for the chosen language, then the
// tool's settings and captions.
#include <QObject>
#include <functional>

#include "widgets/selml.h"

class QTimer;
class QWidget;

class StartupSequence : public QObject {
  Q_OBJECT
 public:
  struct Hooks {
    std::function<void()> prepare;              // step before the language is known
    std::function<void()> settingsAndCaptions;  // step after it
  };
  // settingsFileName names the file in the standard dialog's save texts.
  // variant: the language dialog's form. Any dialog result but OK ends the
  // program.
  StartupSequence(QWidget* mainWindow, TSelML::Variant variant, const QString& settingsFileName, Hooks hooks);

  QTimer* StartupTimer() const { return timer_; }
  TSelML* SelML() const { return dialog_; }
  bool done() const { return done_; }

  // Called from the window's creation handler.
  void arm();
  // What ending the program means; by default the main window closes and the
  // application quits. Tests replace it.
  std::function<void()> terminate;

 signals:
  void finished();   // the sequence ran to its end
  void cancelled();  // the language dialog was cancelled

 private:
  void StartupTimerTimer();
  // True while the shown main window waits for the window system to place it.
  bool AwaitingWindowPlacement();

  QWidget* window_;
  QTimer* timer_;
  TSelML* dialog_;
  Hooks hooks_;
  bool done_ = false;
  int placementWaits_ = 0;
};
