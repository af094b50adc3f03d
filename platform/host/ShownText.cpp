/*
 * Makes text from untrusted sources displayable, and builds command lines quoted for a POSIX
 * shell. ShownText decodes UTF-8 step by step with DecodeUtf8At and, for each character, copies
 * its bytes, doubles a backslash, or writes an escape chosen through Prints, ShortEscape and the
 * hex forms. ShownLocalText runs the same conversion on text in the window code page and converts
 * the result back. ShellWord quotes a single word, and ShellCommand joins quoted words with
 * spaces.
 */
#include "platform/host/ShownText.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

#include "platform/host/CodePage.h"

namespace host {
namespace {

// An inclusive range of code points; kNotPrinting is ordered and searched by first.
struct Range {
    char32_t first, last;
};

// Characters that do not print although they are valid UTF-8: the C1 controls, the format characters
// (Unicode 15, category Cf), the line and paragraph separators (Zl, Zp) and the noncharacters of the
// Basic Multilingual Plane. Sorted.
constexpr Range kNotPrinting[] = {
    {0x0080, 0x009F},   {0x00AD, 0x00AD},   {0x0600, 0x0605},   {0x061C, 0x061C},   {0x06DD, 0x06DD},
    {0x070F, 0x070F},   {0x0890, 0x0891},   {0x08E2, 0x08E2},   {0x180E, 0x180E},   {0x200B, 0x200F},
    {0x2028, 0x202E},   {0x2060, 0x2064},   {0x2066, 0x206F},   {0xFDD0, 0xFDEF},   {0xFEFF, 0xFEFF},
    {0xFFF9, 0xFFFB},   {0x110BD, 0x110BD}, {0x110CD, 0x110CD}, {0x13430, 0x1343F}, {0x1BCA0, 0x1BCA3},
    {0x1D173, 0x1D17A}, {0xE0001, 0xE0001}, {0xE0020, 0xE007F},
};

constexpr char32_t kDel = 0x7F;
constexpr char32_t kNoncharacterMask = 0xFFFE; // U+xxFFFE and U+xxFFFF of every plane

bool Prints(char32_t cp) {
    // The mask catches the last two code points of each plane: 0x1FFFF & 0xFFFE is 0xFFFE, while
    // U+FFFD gives 0xFFFC and goes on to the table.
    if (cp < 0x20 || cp == kDel || (cp & kNoncharacterMask) == kNoncharacterMask)
        return false;
    // upper_bound finds the first range that starts above cp, so only the range before it can hold
    // cp; e.g. 0x200D finds the range starting at 0x2028, the one before ends at 0x200F, so 0x200D
    // does not print.
    const auto* range = std::upper_bound(std::begin(kNotPrinting), std::end(kNotPrinting), cp,
                                         [](char32_t c, const Range& r) { return c < r.first; });
    return range == std::begin(kNotPrinting) || cp > std::prev(range)->last;
}

// The letter of a C0 control that has a short escape, or 0.
char ShortEscape(char32_t cp) {
    switch (cp) {
    case 0x07:
        return 'a';
    case 0x08:
        return 'b';
    case 0x09:
        return 't';
    case 0x0A:
        return 'n';
    case 0x0B:
        return 'v';
    case 0x0C:
        return 'f';
    case 0x0D:
        return 'r';
    case 0x1B:
        return 'e';
    default:
        return 0;
    }
}

void AppendHex(std::string& out, const char* format, std::uint32_t value) {
    // Sixteen bytes hold the longest form, a backslash, U and eight digits, plus the terminator.
    char buf[16];
    std::snprintf(buf, sizeof buf, format, static_cast<unsigned>(value));
    out += buf;
}

bool IsShellSafe(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           std::string_view("_@%+=:,./-").find(c) != std::string_view::npos;
}

} // namespace

std::string ShownText(std::string_view bytes) {
    constexpr char32_t kLastInPlaneZero = 0xFFFF;
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size();) {
        const Utf8Step step = DecodeUtf8At(bytes, i);
        // Bytes that do not decode are escaped one by one, step.length of them, and each escape is
        // plain ASCII.
        if (!step.codePoint) {
            for (std::size_t k = 0; k < step.length; ++k)
                AppendHex(out, "\\x%02x", static_cast<std::uint8_t>(bytes[i + k]));
        } else if (const char32_t cp = *step.codePoint; cp == '\\') {
            out += "\\\\";
        } else if (Prints(cp)) {
            out.append(bytes.substr(i, step.length));
        } else if (const char letter = ShortEscape(cp); letter != 0) {
            out += '\\';
            out += letter;
        } else if (cp < 0x80) {
            AppendHex(out, "\\x%02x", cp);
        } else {
            AppendHex(out, cp > kLastInPlaneZero ? "\\U%08x" : "\\u%04x", cp);
        }
        i += step.length;
    }
    return out;
}

std::string ShownLocalText(std::string_view local) {
    // Most texts are plain ASCII and show as they are, without the round trip through UTF-8.
    if (std::all_of(local.begin(), local.end(), [](char c) { return c >= ' ' && c < '\x7f' && c != '\\'; }))
        return std::string(local);
    std::string out;
    // When converting back fails, the result is empty rather than partly converted.
    if (!Utf16ToLocal(Utf8ToUtf16(ShownText(LocalToUtf8(local))), out))
        return {};
    return out;
}

std::string ShellWord(std::string_view word) {
    // An empty word fails this test and becomes '', so it still counts as one argument.
    if (!word.empty() && std::all_of(word.begin(), word.end(), IsShellSafe))
        return std::string(word);
    std::string out = "'";
    for (const char c : word) {
        // A quote cannot stand inside single quotes, so the quoting is closed, an escaped quote
        // written and the quoting reopened: it's becomes 'it'\''s'.
        if (c == '\'')
            out += "'\\''";
        else
            out += c;
    }
    return out + "'";
}

std::string ShellCommand(const std::vector<std::string>& words) {
    std::string line;
    for (const std::string& word : words) {
        // ShellWord never returns an empty string, so the space goes only between words.
        if (!line.empty())
            line += ' ';
        line += ShellWord(word);
    }
    return line;
}

} // namespace host
