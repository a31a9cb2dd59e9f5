#pragma once
// Caption operations: replace a control's bilingual caption by the half of
// the chosen language. Only the text changes; check state, selection and
// position stay as they were.
class QWidget;
class QComboBox;
class QAction;
class QMenu;

// Labels, buttons, check and radio boxes, group boxes; any other widget has
// its window title reduced.
void SetMLCaption(QWidget* control);
void SetMLItems(QComboBox* list);
void SetMLMenuCaption(QAction* item);
void SetMLMenuCaption(QMenu* menu);
