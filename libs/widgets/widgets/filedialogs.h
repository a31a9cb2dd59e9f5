// SPDX-License-Identifier: MIT
#pragma once
// File dialogs that a window keeps from one use to the next.
#include <QString>

class QFileDialog;

// Runs the dialog as if it were new: the name field holds name (empty by
// default) rather than the previous answer, and no completion pop-up of the
// name field stays on screen once the dialog has closed (Return pressed
// while the pop-up is open would leave it behind). Returns the dialog's result.
int ExecFileDialog(QFileDialog* dialog, const QString& name = {});
