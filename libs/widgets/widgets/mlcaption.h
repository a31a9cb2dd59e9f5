// SPDX-License-Identifier: MIT
#pragma once
// Caption operations: replace a control's bilingual caption by the half of
// the chosen language. Only the text changes; check state, selection and
// position stay as they were.
class QWidget;
class QComboBox;
class QAction;
class QMenu;
class QLabel;

// Labels, buttons, check and radio boxes, group boxes; any other widget has
// its window title reduced.
void SetMLCaption(QWidget* control);
void SetMLItems(QComboBox* list);
void SetMLMenuCaption(QAction* item);
void SetMLMenuCaption(QMenu* menu);

// Reserves for a label the room of the wider half of its bilingual caption,
// so that a window laid out before the language choice keeps its size in
// either language.
void ReserveMLCaptionRoom(QLabel* label);
