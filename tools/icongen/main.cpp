// icongen: writes the application icon as a PNG of a given size, for the icon theme folders the
// install lays out. The icon is drawn at four times the size and scaled down, so that the hard edges
// of the drawing come out smooth at every size.
#include <cstdio>
#include <cstdlib>
#include <string>

#include <QImage>

#include "platform/ui/QtImage.h"
#include "res/Images.h"

namespace {

constexpr int kOversample = 4;
constexpr int kMinSize = 8;
constexpr int kMaxSize = 1024;

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: icongen SIZE OUTPUT.png\n");
        return 2;
    }
    char* end = nullptr;
    const long size = std::strtol(argv[1], &end, 10);
    if (*argv[1] == '\0' || *end != '\0' || size < kMinSize || size > kMaxSize) {
        std::fprintf(stderr, "icongen: size must be a number from %d to %d\n", kMinSize, kMaxSize);
        return 2;
    }
    const int pixels = static_cast<int>(size);
    const QImage drawn = ui::ToQImage(res::AppIcon(pixels * kOversample));
    const QImage icon = drawn.scaled(pixels, pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    if (!icon.save(QString::fromLocal8Bit(argv[2]), "PNG")) {
        std::fprintf(stderr, "icongen: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
