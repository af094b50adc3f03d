#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace scan {

// Terminal columns a UTF-8 text takes: East Asian wide and full-width characters take two, combining
// marks none, everything else (an invalid byte too) one.
std::size_t DisplayWidth(std::string_view utf8);

// Rows of cells as an aligned table: columns two spaces apart, padded to their widest cell, no
// trailing blanks. The first row is the header. Cells are texts as they came (from a camera, the
// kernel, anywhere): each is printed as host::ShownText shows it, and aligned by that shown text.
std::string FormatTable(const std::vector<std::vector<std::string>>& rows);

} // namespace scan
