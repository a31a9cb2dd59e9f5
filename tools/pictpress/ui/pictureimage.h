#pragma once
// Conversions between the 24-bit pictures of the engine and the images that
// widgets draw, and the built-in picture of the image options preview.
#include <QImage>

#include "common/picture.h"

QImage PictureToImage(const Picture& picture);
Picture ImageToPicture(const QImage& image);

// The image options window's own preview picture: 256x256, drawn in code so
// that it holds what a codec preview needs to show: smooth gradients, hard
// edges, fine lines and saturated colours.
QImage BuiltInPreviewImage();
