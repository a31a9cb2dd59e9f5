// SPDX-License-Identifier: MIT
#pragma once
// An image control that paints its whole area itself: its picture becomes a
// black bitmap of the control's size and the control is marked opaque.
class QLabel;
class QSize;

void PrepareImageControl(QLabel* control);
// The same after resizing the control to size.
void PrepareImageControl(QLabel* control, const QSize& size);
