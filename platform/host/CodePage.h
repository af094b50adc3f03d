#pragma once

#include <string>
#include <string_view>

namespace host {

// The window code page: every multibyte text handed to the window layer is GB18030, a superset of
// GBK that covers all of Unicode.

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
