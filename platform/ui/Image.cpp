/*
 * Keeps images in a process-wide map keyed by resource number and converts them to Qt images;
 * RegisteredQImage looks a number up and converts it in one step, and gives a null image on a miss
 * or on an image too small for its size.
 */
#include "platform/ui/Image.h"

#include <cstring>
#include <map>

#include "platform/ui/QtImage.h"

namespace ui {
namespace {

// Registered at start-up on the UI thread, before any window needs them.
std::map<int, Image>& Registry() {
    static std::map<int, Image> images;
    return images;
}

} // namespace

void RegisterImage(int resourceId, Image image) {
    // A second registration under the same number replaces the image stored there.
    Registry()[resourceId] = std::move(image);
}

const Image* FindImage(int resourceId) {
    const auto it = Registry().find(resourceId);
    // Points at the stored map entry, so a later registration under the same number changes what
    // it refers to.
    return it == Registry().end() ? nullptr : &it->second;
}

QImage ToQImage(const Image& image) {
    // Width 3 and height 2 need at least 6 pixels; with fewer, a null image is returned instead of
    // reading past the vector.
    if (image.width <= 0 || image.height <= 0 ||
        image.pixels.size() < static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height))
        return {};
    QImage out(image.width, image.height, QImage::Format_ARGB32);
    const std::size_t rowBytes = static_cast<std::size_t>(image.width) * sizeof(std::uint32_t);
    for (int y = 0; y < image.height; ++y)
        std::memcpy(out.scanLine(y), image.pixels.data() + static_cast<std::size_t>(y) * image.width,
                    rowBytes);
    return out;
}

QImage RegisteredQImage(int resourceId) {
    const Image* image = FindImage(resourceId);
    return image == nullptr ? QImage() : ToQImage(*image);
}

} // namespace ui
