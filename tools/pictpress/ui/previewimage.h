// SPDX-License-Identifier: MIT
#pragma once
// The built-in picture of the image options preview.
#include <QImage>

// The image options window's own preview picture: 256x256, drawn in code so
// that it holds what a codec preview needs to show: smooth gradients, hard
// edges, fine lines and saturated colours.
QImage BuiltInPreviewImage();
