// SPDX-License-Identifier: MIT
#include "widgets/imagecontrol.h"

#include <QLabel>
#include <QPixmap>

// The bitmap takes the control's size at the call; a later resize leaves it unchanged.
void PrepareImageControl(QLabel* control) {
  QPixmap black(control->size());
  black.fill(Qt::black);
  control->setPixmap(black);
  control->setAttribute(Qt::WA_OpaquePaintEvent);
}

void PrepareImageControl(QLabel* control, const QSize& size) {
  // Resized first, since the bitmap is made to this size.
  control->resize(size);
  PrepareImageControl(control);
}
