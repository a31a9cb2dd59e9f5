// SPDX-License-Identifier: MIT
#pragma once
// File dialogs that a window keeps from one use to the next.
#include <QString>

class QFileDialog;

// Runs the dialog as if it were new: the name field holds name (empty by
// default) rather than the previous answer, and no completion pop-up of the
// name field shows once the dialog has closed (Return pressed while the
// pop-up is open would leave it behind, and a late folder listing would open
// it again). The dialog's first run starts in firstFolder when given (the
// folder of the files the window already has); later runs start where the
// previous one ended. Returns the dialog's result.
int ExecFileDialog(QFileDialog* dialog, const QString& name = {}, const QString& firstFolder = {});

// The name filter of a dialog that picks a picture: exactly the files a
// folder's picture list takes ("JPEG or PNG or BMP (*.bmp *.jpg *.png)").
QString PictureDialogFilter();
