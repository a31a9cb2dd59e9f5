// SPDX-License-Identifier: MIT
#include "widgets/placement.h"

#include <QApplication>
#include <QWidget>

QWidget* DialogOwner(QWidget* preferred) {
  if (preferred) return preferred->window();
  if (QWidget* active = QApplication::activeWindow()) return active;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->isVisible() && w->windowType() == Qt::Window) return w;
  return nullptr;
}
