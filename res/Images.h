#pragma once

#include "platform/ui/Image.h"

namespace res {

// Icon 128 is drawn at this size; the installed icons are drawn from the same shapes at other sizes.
inline constexpr int kAppIconSize = 128;

// The application icon, size x size pixels, and the banner bitmap 136 (194 x 26), drawn in code.
ui::Image AppIcon(int size);
ui::Image Banner();

// Registers both with the window layer under their resource numbers.
void RegisterImages();

} // namespace res
