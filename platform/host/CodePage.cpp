#include "platform/host/CodePage.h"

#include <bit>
#include <cerrno>
#include <cstddef>
#include <cstdint>

#include <iconv.h>

namespace host {
namespace {

constexpr char kLocalCodePage[] = "GB18030";
constexpr char16_t kReplacement = u'\uFFFD';
constexpr char kUtf8Replacement[] = "\xEF\xBF\xBD";
// What a character that the window code page cannot take becomes, as on the original platform.
constexpr char kDefaultChar = '?';
constexpr std::size_t kMinChunk = 64;

// One conversion descriptor, closed on every path. Opened per call: iconv_t is not shared between
// threads, and receiver threads convert camera names concurrently.
class Converter {
  public:
    Converter(const char* to, const char* from) : m_cd(iconv_open(to, from)) {}
    ~Converter() {
        if (Ok())
            iconv_close(m_cd);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    bool Ok() const { return reinterpret_cast<std::intptr_t>(m_cd) != -1; } // iconv_open's (iconv_t)-1
    iconv_t Get() const { return m_cd; }

  private:
    iconv_t m_cd;
};

// Converts in to out. An input sequence that cannot be converted is replaced by replacement and
// skipped by skipUnit bytes; an incomplete sequence at the end is replaced the same way.
bool Convert(const Converter& cv, const char* in, std::size_t inLen, std::size_t skipUnit,
             std::string_view replacement, std::string& out) {
    out.clear();
    if (!cv.Ok())
        return false;
    char* src = const_cast<char*>(in); // iconv's signature; the input is not written
    std::size_t srcLeft = inLen;
    std::string chunk(inLen * 4 + kMinChunk, '\0');
    while (srcLeft > 0) {
        char* dst = chunk.data();
        std::size_t dstLeft = chunk.size();
        const std::size_t rc = iconv(cv.Get(), &src, &srcLeft, &dst, &dstLeft);
        const int err = errno;
        out.append(chunk.data(), chunk.size() - dstLeft);
        if (rc != static_cast<std::size_t>(-1) || err == E2BIG)
            continue;
        if (err != EILSEQ && err != EINVAL)
            return false;
        out.append(replacement);
        // EINVAL: an incomplete sequence ends the input; EILSEQ: skip one unit and go on.
        const std::size_t skip = err == EINVAL ? srcLeft : (skipUnit < srcLeft ? skipUnit : srcLeft);
        src += skip;
        srcLeft -= skip;
    }
    char* dst = chunk.data();
    std::size_t dstLeft = chunk.size();
    iconv(cv.Get(), nullptr, nullptr, &dst, &dstLeft); // end any shift state
    out.append(chunk.data(), chunk.size() - dstLeft);
    return true;
}

void AppendCodePoint(std::u16string& out, char32_t cp) {
    if (cp < 0x10000) {
        out.push_back(static_cast<char16_t>(cp));
        return;
    }
    cp -= 0x10000;
    out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
    out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
}

} // namespace

// Strict UTF-8 (no overlong forms, no surrogates, nothing above U+10FFFF). An ill-formed sequence
// is taken as its maximal subpart: it ends at the byte that breaks it, so a bad byte never swallows
// the valid text after it.
Utf8Step DecodeUtf8At(std::string_view utf8, std::size_t pos) {
    const auto byteAt = [&](std::size_t i) { return static_cast<std::uint8_t>(utf8[i]); };
    const std::uint8_t lead = byteAt(pos);
    if (lead < 0x80)
        return {lead, 1};
    int need = 0;
    char32_t cp = 0;
    std::uint8_t lo = 0x80;
    std::uint8_t hi = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        need = 1;
        cp = lead & 0x1FU;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        need = 2;
        cp = lead & 0x0FU;
        if (lead == 0xE0)
            lo = 0xA0; // no overlong forms
        if (lead == 0xED)
            hi = 0x9F; // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        need = 3;
        cp = lead & 0x07U;
        if (lead == 0xF0)
            lo = 0x90; // no overlong forms
        if (lead == 0xF4)
            hi = 0x8F; // nothing above U+10FFFF
    } else {
        return {std::nullopt, 1};
    }
    std::size_t j = pos + 1;
    int got = 0;
    while (got < need && j < utf8.size() && byteAt(j) >= lo && byteAt(j) <= hi) {
        cp = (cp << 6) | (byteAt(j) & 0x3FU);
        ++j;
        ++got;
        lo = 0x80;
        hi = 0xBF;
    }
    if (got == need)
        return {cp, j - pos};
    return {std::nullopt, j - pos};
}

// Each maximal ill-formed subpart becomes one U+FFFD.
std::u16string Utf8ToUtf16(std::string_view utf8) {
    std::u16string out;
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size();) {
        const Utf8Step step = DecodeUtf8At(utf8, i);
        AppendCodePoint(out, step.codePoint.value_or(kReplacement));
        i += step.length;
    }
    return out;
}

// GB18030 covers all of Unicode, so only a lone surrogate can fail; it becomes "?" like any
// character that a code page lacks, and the rest is converted.
bool Utf16ToLocal(std::u16string_view text, std::string& out) {
    constexpr const char* kUtf16 = std::endian::native == std::endian::little ? "UTF-16LE" : "UTF-16BE";
    const Converter cv(kLocalCodePage, kUtf16);
    return Convert(cv, reinterpret_cast<const char*>(text.data()), text.size() * sizeof(char16_t),
                   sizeof(char16_t), std::string_view(&kDefaultChar, 1), out);
}

std::string LocalToUtf8(std::string_view local) {
    const Converter cv("UTF-8", kLocalCodePage);
    std::string out;
    if (!Convert(cv, local.data(), local.size(), 1, kUtf8Replacement, out))
        out.clear();
    return out;
}

std::string Utf16ToUtf8(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    const auto put = [&out](std::uint32_t byte) { out.push_back(static_cast<char>(byte)); };
    for (std::size_t i = 0; i < text.size(); ++i) {
        std::uint32_t cp = text[i];
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00U);
            ++i;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            cp = kReplacement;
        }
        if (cp < 0x80) {
            put(cp);
        } else if (cp < 0x800) {
            put(0xC0 | (cp >> 6));
            put(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            put(0xE0 | (cp >> 12));
            put(0x80 | ((cp >> 6) & 0x3F));
            put(0x80 | (cp & 0x3F));
        } else {
            put(0xF0 | (cp >> 18));
            put(0x80 | ((cp >> 12) & 0x3F));
            put(0x80 | ((cp >> 6) & 0x3F));
            put(0x80 | (cp & 0x3F));
        }
    }
    return out;
}

std::string ValidUtf8(std::string_view bytes) {
    return Utf16ToUtf8(Utf8ToUtf16(bytes));
}

} // namespace host
