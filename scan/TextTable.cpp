/*
 * Lays out rows of text from any source as an aligned terminal table. FormatTable first turns
 * every cell into the text host::ShownText shows and measures that text with DisplayWidth, so the
 * padding follows what the terminal prints rather than the raw bytes. A second pass joins the
 * shown cells with that padding and cuts trailing spaces.
 */
#include "scan/TextTable.h"

#include <algorithm>

#include "platform/host/CodePage.h"
#include "platform/host/ShownText.h"

namespace scan {
namespace {

constexpr std::size_t kColumnGap = 2;

// Each code point in these ranges counts as two columns. Anything outside them counts as one,
// unless IsCombining claims it.
bool IsWide(char32_t cp) {
    return (cp >= 0x1100 && cp <= 0x115F) || (cp >= 0x2E80 && cp <= 0x303E) ||
           (cp >= 0x3041 && cp <= 0xA4CF) || (cp >= 0xAC00 && cp <= 0xD7A3) ||
           (cp >= 0xF900 && cp <= 0xFAFF) || (cp >= 0xFE30 && cp <= 0xFE4F) ||
           (cp >= 0xFF00 && cp <= 0xFF60) || (cp >= 0xFFE0 && cp <= 0xFFE6) ||
           (cp >= 0x1F300 && cp <= 0x1F64F) || (cp >= 0x20000 && cp <= 0x3FFFD);
}

bool IsCombining(char32_t cp) {
    return (cp >= 0x0300 && cp <= 0x036F) || (cp >= 0x200B && cp <= 0x200F) || (cp >= 0xFE00 && cp <= 0xFE0F);
}

} // namespace

std::size_t DisplayWidth(std::string_view utf8) {
    std::size_t width = 0;
    for (std::size_t i = 0; i < utf8.size();) {
        const host::Utf8Step step = host::DecodeUtf8At(utf8, i);
        i += step.length;
        // A byte sequence that does not decode has no code point. It is taken as 0, which is
        // neither wide nor combining, so it adds one column.
        const char32_t cp = step.codePoint.value_or(0);
        if (!IsCombining(cp))
            width += IsWide(cp) ? 2 : 1;
    }
    return width;
}

std::string FormatTable(const std::vector<std::vector<std::string>>& rows) {
    std::vector<std::vector<std::string>> shown;
    std::vector<std::size_t> widths;
    for (const auto& row : rows) {
        auto& cells = shown.emplace_back();
        // Rows may differ in length. widths grows to the longest row seen so far, and a short row
        // just leaves the later columns out.
        widths.resize(std::max(widths.size(), row.size()), 0);
        for (std::size_t c = 0; c < row.size(); ++c) {
            cells.push_back(host::ShownText(row[c]));
            widths[c] = std::max(widths[c], DisplayWidth(cells.back()));
        }
    }
    std::string out;
    for (const auto& row : shown) {
        std::string line;
        for (std::size_t c = 0; c < row.size(); ++c) {
            line += row[c];
            // The last cell of a row gets no padding. Example: with widths {5,3}, the cell "ab" in
            // column 0 is followed by 5-2+2 = 5 spaces.
            if (c + 1 < row.size())
                line.append(widths[c] - DisplayWidth(row[c]) + kColumnGap, ' ');
        }
        // Padding can still end a line when the last cell is empty or its shown text ends in
        // blanks, so those blanks are cut here.
        while (!line.empty() && line.back() == ' ')
            line.pop_back();
        out += line;
        out += '\n';
    }
    return out;
}

} // namespace scan
