#pragma once
// The window of wallforge.
#include <QApplication>

#include "common/cli.h"

// Opens the main window and runs the application's event loop.
int RunWallforgeWindow(QApplication& app, const CommandLine& cl);
