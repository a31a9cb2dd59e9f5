#include "window_main.h"

#include "common/messages.h"

// Placeholder until the window lands: says so and ends.
int RunWallforgeWindow(QApplication&, const CommandLine&) {
  AppMessenger().show(QStringLiteral("wallforge: the window is not built yet; use --batch."));
  return kExitFailed;
}
