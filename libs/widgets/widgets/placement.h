// SPDX-License-Identifier: MIT
#pragma once
// Where dialogs and message boxes appear: Qt centres a dialog on its parent's
// window, so every dialog gets the window it belongs to as its parent, and
// waits until the window system has placed that window.
class QWidget;

// The window a dialog belongs to: preferred's window when given, else the
// active window, else the first visible main window of the application; null
// when there is none (the dialog is then centred on the screen). A window
// just shown is first placed, see AwaitWindowPlacement.
QWidget* DialogOwner(QWidget* preferred);

// A window shown a moment ago stands at the screen's top-left corner until
// the window system has placed it (a file given on the command line opens
// before that): returns once the shown window is on screen, or after two
// seconds, handling no user input meanwhile. Returns at once for a hidden
// or placed window.
void AwaitWindowPlacement(QWidget* window);
