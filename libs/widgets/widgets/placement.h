// SPDX-License-Identifier: MIT
#pragma once
// Where dialogs and message boxes appear: Qt centres a dialog on its parent's
// window, so every dialog gets the window it belongs to as its parent.
class QWidget;

// The window a dialog belongs to: preferred's window when given, else the
// active window, else the first visible main window of the application; null
// when there is none (the dialog is then centred on the screen).
QWidget* DialogOwner(QWidget* preferred);
