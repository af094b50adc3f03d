#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace host {

// The window code page: every multibyte text handed to the window layer is GB18030, a superset of
// GBK that covers all of Unicode.

// One character of UTF-8 read at a position: its code point and the bytes it takes, or, where the
// bytes there are no valid UTF-8, no code point and the length of the ill-formed part (at least 1).
// pos must lie inside utf8.
struct Utf8Step {
    std::optional<char32_t> codePoint;
    std::size_t length = 1;
};
Utf8Step DecodeUtf8At(std::string_view utf8, std::size_t pos);

// UTF-8 to UTF-16. Invalid sequences become U+FFFD and the rest is kept.
std::u16string Utf8ToUtf16(std::string_view utf8);
// UTF-16 to the window code page. False when the conversion fails.
bool Utf16ToLocal(std::u16string_view text, std::string& out);
// Window code page to UTF-8, for the boundary with the widget toolkit.
std::string LocalToUtf8(std::string_view local);
// UTF-16 to UTF-8; a lone surrogate becomes U+FFFD.
std::string Utf16ToUtf8(std::u16string_view text);
// Bytes read as UTF-8 and written back as valid UTF-8: each invalid sequence becomes U+FFFD, exactly
// as Utf8ToUtf16 decodes it. For texts that leave the program as UTF-8 (tavlin-scan's output).
std::string ValidUtf8(std::string_view bytes);

} // namespace host
