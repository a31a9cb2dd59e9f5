// SPDX-License-Identifier: MIT
#include "widgets/mlcaption.h"

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>

#include "common/mltext.h"

// Each branch overwrites the bilingual text with its chosen half, so a later call cannot bring the
// other language back. A null control fails every cast and is left alone.
void SetMLCaption(QWidget* control) {
  if (auto* label = qobject_cast<QLabel*>(control)) {
    label->setText(GetMLStr(label->text()));
  } else if (auto* button = qobject_cast<QAbstractButton*>(control)) {
    button->setText(GetMLStr(button->text()));
  } else if (auto* group = qobject_cast<QGroupBox*>(control)) {
    group->setTitle(GetMLStr(group->title()));
  } else if (control) {
    control->setWindowTitle(GetMLStr(control->windowTitle()));
  }
}

void SetMLItems(QComboBox* list) {
  const int selected = list->currentIndex();
  for (int i = 0; i < list->count(); ++i) list->setItemText(i, GetMLStr(list->itemText(i)));
  list->setCurrentIndex(selected);
}

void SetMLMenuCaption(QAction* item) { item->setText(GetMLStr(item->text())); }

// A menu's title is the text of its menuAction().
void SetMLMenuCaption(QMenu* menu) { SetMLMenuCaption(menu->menuAction()); }

// Call before SetMLCaption, while both halves are still there to measure.
void ReserveMLCaptionRoom(QLabel* label) {
  const QString text = label->text();
  // Without a bar this is -1, and left(-1) and mid(0) both give the whole text.
  const qsizetype bar = text.indexOf(u'|');
  const QString halves[] = {text.left(bar), text.mid(bar + 1)};
  QSize room;
  // Width and height grow separately: halves of 80x16 and 60x18 reserve 80x18.
  for (const QString& half : halves) room = room.expandedTo(label->fontMetrics().size(Qt::TextSingleLine, half));
  label->setMinimumSize(room);
  // The caption shown, bilingual at first, no longer sizes the label.
  label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
}
