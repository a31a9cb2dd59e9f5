// SPDX-License-Identifier: MIT
#pragma once
// What every tool's main window repeats, as one object the window owns (a
// composition, not a base class): the messenger (message boxes over the
// window unless the caller gives one, as tests do), the RunController of the
// window's long runs, the start-up sequence, drops of local files handed
// over after the drop has ended, and the command line's paths taken as a
// drop. The window keeps its own layout and behaviour: what it does with a
// drop, when it refuses to close, its texts.
//
//   TMain::TMain(Messenger* messenger, const QStringList& args) : frame_(new ToolWindow(this, messenger, kTitle)) {
//     buildControls();
//     frame_->makeStartup(TSelML::Variant::Standard, QStringLiteral("tool.ini"), {{}, [this] { Localise(); }});
//     frame_->takeDrops([this](const QStringList& paths) { FilesDropped(paths); }, [this] { return !running(); });
//     frame_->takeArguments(args);
//     frame_->startup()->arm();
//   }
//   TMain::~TMain() { frame_->run()->abandon(); }   // before the members the job uses go
#include <QObject>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

#include "widgets/startup.h"

class BoxMessenger;
class Messenger;
class QMimeData;
class QWidget;
class RunController;

class ToolWindow : public QObject {
  Q_OBJECT
 public:
  // title: the window's caption, its long title; messenger: where the
  // window's messages go; null: message boxes over window, titled with the
  // tool's short title (ToolShortTitle).
  ToolWindow(QWidget* window, Messenger* messenger, const QString& title);
  ~ToolWindow() override;

  Messenger& messenger() const { return *messenger_; }
  RunController* run() const { return run_; }
  StartupSequence* startup() const { return startup_; }

  // Creates the start-up sequence (and with it the hidden language dialog);
  // the window calls it after its own controls are made, and arms it when
  // its creation is done.
  StartupSequence* makeStartup(TSelML::Variant variant, const QString& settingsFileName, StartupSequence::Hooks hooks);

  // The window takes drags of local files while accepting() says so (always
  // when unset); dropped() gets their paths, in order, once the drop itself
  // has ended, so that a message box it opens does not hold the file manager.
  // Drags without any local file are refused.
  void takeDrops(std::function<void(const QStringList& paths)> dropped, std::function<bool()> accepting = {});

  // The paths the command line gave the window (a desktop entry opening
  // folders): once the start-up sequence has finished, so that the language
  // is known for their messages, they go to handler, or to the drop handler
  // as a drop of them would. Relative paths are taken from the working
  // folder. Called after makeStartup(); nothing happens without paths.
  void takeArguments(const QStringList& paths, std::function<void(const QStringList& paths)> handler = {});

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  bool accepting() const { return !accepting_ || accepting_(); }

  QWidget* window_;
  std::unique_ptr<BoxMessenger> boxes_;
  Messenger* messenger_;
  RunController* run_;
  StartupSequence* startup_ = nullptr;
  std::function<void(const QStringList&)> dropped_;
  std::function<bool()> accepting_;
};

// The paths of the local files among the dragged URLs, in order; other URLs
// (web addresses, remote files) are left out.
QStringList LocalFiles(const QMimeData* mime);

// A readme larger than this is not a readme; only its start is read.
inline constexpr qint64 kMaxReadmeBytes = 1 << 20;

// The text (UTF-8) of the readme at path, or nullopt with why it cannot be
// read: the system's reason, or "No such file." / "Not a regular file." in
// the chosen language. Only a regular file is opened: a pipe or a device
// would block or never end.
std::optional<QString> ReadReadme(const QString& path, QString* reason);
