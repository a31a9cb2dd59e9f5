// SPDX-License-Identifier: MIT
#include "widgets/placement.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QTimer>
#include <QWidget>
#include <QWindow>

namespace {
// How long a dialog waits for the window system to place its window.
constexpr int kMaxPlacementWaitMs = 2000;
// How often the wait looks again when no event comes.
constexpr int kPlacementPollMs = 10;

bool AwaitingPlacement(const QWidget* window) {
  const QWindow* handle = window->windowHandle();
  return window->isVisible() && handle && !handle->isExposed();
}

QWidget* FindDialogOwner(QWidget* preferred) {
  if (preferred) return preferred->window();
  if (QWidget* active = QApplication::activeWindow()) return active;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->isVisible() && w->windowType() == Qt::Window) return w;
  return nullptr;
}
}  // namespace

void AwaitWindowPlacement(QWidget* window) {
  if (!window || !AwaitingPlacement(window)) return;
  const QDeadlineTimer deadline(kMaxPlacementWaitMs);
  QTimer wake;  // the wait ends on time even when no event comes
  wake.start(kPlacementPollMs);
  while (AwaitingPlacement(window) && !deadline.hasExpired())
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents | QEventLoop::WaitForMoreEvents);
}

QWidget* DialogOwner(QWidget* preferred) {
  QWidget* owner = FindDialogOwner(preferred);
  AwaitWindowPlacement(owner);
  return owner;
}
