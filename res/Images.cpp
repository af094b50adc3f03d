/*
 * Draws the application icon and the banner bitmap in code into ARGB pixel buffers, then registers
 * them under their resource numbers. Rgb packs colours, Pixel indexes the buffer, and Fill and
 * Disc paint clipped rectangles and circles. DrawCamera and DrawText build on those to draw a
 * camera and bitmap letters. AppIcon scales a 128-unit layout to any size, while Banner uses fixed
 * pixel sizes.
 */
#include "res/Images.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

#include "res/ResourceIds.h"

namespace res {
namespace {

// Alpha goes in the top byte, then red, green and blue; for example Rgb(38, 70, 120) is
// 0xFF264678.
constexpr std::uint32_t Rgb(int r, int g, int b, int a = 255) {
    return (static_cast<std::uint32_t>(a) << 24) | (static_cast<std::uint32_t>(r) << 16) |
           (static_cast<std::uint32_t>(g) << 8) | static_cast<std::uint32_t>(b);
}

// Row-major index with no bounds check, so callers must pass coordinates inside the image; Fill
// clips before calling it.
std::uint32_t& Pixel(ui::Image& img, int x, int y) {
    return img.pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(img.width) +
                      static_cast<std::size_t>(x)];
}

// Paints the half-open rectangle [x0, x1) by [y0, y1), so a rectangle may overhang any edge of the
// image.
void Fill(ui::Image& img, int x0, int y0, int x1, int y1, std::uint32_t colour) {
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            if (x >= 0 && y >= 0 && x < img.width && y < img.height)
                Pixel(img, x, y) = colour;
}

void Disc(ui::Image& img, double cx, double cy, double r, std::uint32_t colour) {
    for (int y = 0; y < img.height; ++y)
        for (int x = 0; x < img.width; ++x)
            if (std::hypot(x + 0.5 - cx, y + 0.5 - cy) <= r)
                Pixel(img, x, y) = colour;
}

// A small camera: body, lens and a status light; scale s is the body height in pixels.
void DrawCamera(ui::Image& img, int x, int y, int s) {
    const std::uint32_t body = Rgb(38, 70, 120);
    Fill(img, x, y + s / 6, x + s * 3 / 2, y + s, body);
    Fill(img, x + s / 5, y, x + s * 3 / 5, y + s / 6 + 1, body);
    Disc(img, x + s * 0.75, y + s * 0.58, s * 0.32, Rgb(220, 228, 240));
    Disc(img, x + s * 0.75, y + s * 0.58, s * 0.22, Rgb(20, 30, 50));
    Disc(img, x + s * 0.68, y + s * 0.50, s * 0.06, Rgb(200, 220, 255));
    Disc(img, x + s * 1.3, y + s * 0.32, s * 0.06, Rgb(90, 220, 90));
}

// 5 x 7 glyphs of the few letters the banner needs, one row per entry, bit 4 leftmost.
struct Glyph {
    char c;
    std::array<std::uint8_t, 7> rows;
};
constexpr Glyph kGlyphs[] = {
    {'T', {0x1F, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04}}, {'A', {0x0E, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}},
    {'V', {0x11, 0x11, 0x11, 0x11, 0x11, 0x0A, 0x04}}, {'L', {0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x1F}},
    {'I', {0x0E, 0x04, 0x04, 0x04, 0x04, 0x04, 0x0E}}, {'N', {0x11, 0x19, 0x15, 0x13, 0x11, 0x11, 0x11}},
};

void DrawText(ui::Image& img, int x, int y, int scale, const char* text, std::uint32_t colour) {
    // Each character advances 6 * scale pixels, which is five glyph columns plus a gap; a
    // character with no glyph in the table draws nothing but still advances.
    for (; *text; ++text, x += 6 * scale) {
        for (const Glyph& g : kGlyphs) {
            if (g.c != *text)
                continue;
            for (int row = 0; row < 7; ++row)
                for (int col = 0; col < 5; ++col)
                    if (g.rows[static_cast<std::size_t>(row)] & (0x10 >> col))
                        Fill(img, x + col * scale, y + row * scale, x + (col + 1) * scale,
                             y + (row + 1) * scale, colour);
        }
    }
}

} // namespace

ui::Image AppIcon(int size) {
    ui::Image img{
        size, size,
        std::vector<std::uint32_t>(static_cast<std::size_t>(size) * static_cast<std::size_t>(size), 0)};
    // Laid out on a 128-unit grid; f is pixels per unit.
    const double f = size / 128.0;
    const auto units = [f](int u) { return static_cast<int>(std::lround(u * f)); };
    // Rounded tile, then the camera.
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            // Gives the distance from the pixel centre to an inner square of half-width 46 units.
            // Pixels within 16 units of it form a tile spanning units 2 to 126 with corners of
            // radius 16, and pixels outside stay 0, fully transparent.
            const double dx = std::max(0.0, std::abs(x + 0.5 - 64 * f) - 46 * f),
                         dy = std::max(0.0, std::abs(y + 0.5 - 64 * f) - 46 * f);
            if (std::hypot(dx, dy) <= 16 * f)
                Pixel(img, x, y) = Rgb(232, 240, 250 - static_cast<int>(y / f) / 4);
        }
    DrawCamera(img, units(22), units(34), units(56));
    return img;
}

ui::Image Banner() {
    constexpr int kW = 194, kH = 26;
    ui::Image img{kW, kH, std::vector<std::uint32_t>(std::size_t{kW} * kH)};
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            Pixel(img, x, y) = Rgb(60 + x / 4, 110 + x / 5, 180 + y);
    DrawCamera(img, 6, 4, 18);
    // At scale 2 each letter is 10 by 14 pixels and advances 12, so six letters starting at x 40
    // end at x 110, clear of the 27-pixel-wide camera that spans x 6 to 33.
    DrawText(img, 40, 6, 2, "TAVLIN", Rgb(255, 255, 255));
    return img;
}

void RegisterImages() {
    ui::RegisterImage(kIdrMainFrame, AppIcon(kAppIconSize));
    ui::RegisterImage(kIdbBanner, Banner());
}

} // namespace res
