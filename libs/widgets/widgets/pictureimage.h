// SPDX-License-Identifier: MIT
#pragma once
// Conversions between the 24-bit pictures of the engines (blue, green, red)
// and the images that widgets draw, for every preview.
#include <QImage>

#include "common/picture.h"

QImage PictureToImage(const Picture& picture);
// Any image, converted to 24-bit first (alpha dropped).
Picture ImageToPicture(const QImage& image);
