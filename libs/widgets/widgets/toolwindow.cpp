// SPDX-License-Identifier: MIT
#include "widgets/toolwindow.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QMimeData>
#include <QUrl>
#include <QWidget>

#include "common/cli.h"
#include "common/mltext.h"
#include "widgets/boxmessenger.h"
#include "widgets/runcontroller.h"

// Wires a tool window to its messages, runs, start-up and incoming files. Dropped paths and
// command-line paths can end in the same stored callback: drops pass through the event filter and
// are queued, while arguments wait for the start-up sequence to finish. makeStartup() must
// therefore come before takeArguments(), but takeDrops() may come after it, since the callback is
// looked up only at delivery.
ToolWindow::ToolWindow(QWidget* window, Messenger* messenger, const QString& title) : QObject(window), window_(window) {
  window->setWindowTitle(title);
  if (!messenger) {
    boxes_ = std::make_unique<BoxMessenger>(window);
    messenger = boxes_.get();
  }
  messenger_ = messenger;
  run_ = new RunController(*messenger_, this);
}

// The run ends before the messenger it reports to goes.
ToolWindow::~ToolWindow() { run_->abandon(); }

StartupSequence* ToolWindow::makeStartup(TSelML::Variant variant, const QString& settingsFileName,
                                         StartupSequence::Hooks hooks) {
  startup_ = new StartupSequence(window_, variant, settingsFileName, std::move(hooks));
  return startup_;
}

void ToolWindow::takeDrops(std::function<void(const QStringList&)> dropped, std::function<bool()> accepting) {
  dropped_ = std::move(dropped);
  accepting_ = std::move(accepting);
  window_->setAcceptDrops(true);
  window_->installEventFilter(this);
}

void ToolWindow::takeArguments(const QStringList& paths, std::function<void(const QStringList&)> handler) {
  if (paths.isEmpty()) return;
  QStringList absolute;
  // Made absolute now rather than at delivery, so a later change of the working folder cannot
  // redirect a relative path.
  for (const QString& path : paths) absolute << AbsoluteArgument(path);
  connect(startup_, &StartupSequence::finished, this, [this, absolute, handler = std::move(handler)] {
    if (handler)
      handler(absolute);
    else if (dropped_)
      dropped_(absolute);
  });
}

bool ToolWindow::eventFilter(QObject* watched, QEvent* event) {
  // Returning false lets the window handle the event itself; true, as below, ends it here.
  if (watched != window_ || !dropped_) return false;
  if (event->type() == QEvent::DragEnter) {
    auto* enter = static_cast<QDragEnterEvent*>(event);
    if (accepting() && !LocalFiles(enter->mimeData()).isEmpty()) enter->acceptProposedAction();
    return true;
  }
  if (event->type() == QEvent::Drop) {
    auto* drop = static_cast<QDropEvent*>(event);
    const QStringList paths = LocalFiles(drop->mimeData());
    // Asked again, because the answer may have changed since the drag entered the window.
    if (paths.isEmpty() || !accepting()) return true;
    drop->acceptProposedAction();
    // The paths are copied into the call, since the event and its mime data are gone when the
    // event loop gets to it.
    QMetaObject::invokeMethod(
        this, [this, paths] { dropped_(paths); }, Qt::QueuedConnection);
    return true;
  }
  return false;
}

QStringList LocalFiles(const QMimeData* mime) {
  QStringList paths;
  if (!mime || !mime->hasUrls()) return paths;
  for (const QUrl& url : mime->urls())
    if (url.isLocalFile()) paths << url.toLocalFile();
  return paths;
}

std::optional<QString> ReadReadme(const QString& path, QString* reason) {
  QFile file(path);
  // Links are followed, so a link to a regular file passes. reason is written only on failure.
  const bool regular = QFileInfo(path).isFile();
  if (regular && file.open(QIODevice::ReadOnly)) return QString::fromUtf8(file.read(kMaxReadmeBytes));
  if (regular)
    *reason = file.errorString();
  else if (QFileInfo::exists(path))
    *reason = GetMLStr(QStringLiteral("Not a regular file.|通常のファイルではありません。"));
  else
    *reason = GetMLStr(QStringLiteral("No such file.|ファイルがありません。"));
  return std::nullopt;
}
