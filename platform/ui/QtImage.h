#pragma once

#include <QImage>

#include "platform/ui/Image.h"

namespace ui {

// The image as a Qt image; a null image when it is empty or holds fewer pixels than its size.
QImage ToQImage(const Image& image);

// The registered image as a Qt image; a null image when nothing is registered under the number.
QImage RegisteredQImage(int resourceId);

} // namespace ui
