// SPDX-License-Identifier: MIT
#pragma once
// The fourteen option boxes of the main window's open form, top to bottom,
// with their bilingual captions and, where a caption alone does not tell
// what a box is for, a bilingual tooltip.
#include <QList>

class QCheckBox;
class QVBoxLayout;
class QWidget;

// Makes the boxes (ticked, named after their options) in group, adds them to
// layout (the plug-in boxes indented under theirs) and returns them in order.
QList<QCheckBox*> MakeOptionBoxes(QWidget* group, QVBoxLayout* layout);
// Replaces captions and tooltips by the chosen language's half.
void LocaliseOptionBoxes(const QList<QCheckBox*>& boxes);
