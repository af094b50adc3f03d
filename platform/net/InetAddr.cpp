#include "platform/net/InetAddr.h"

#include <cstdio>
#include <cstring>

#include <arpa/inet.h>
#include <netinet/in.h>

namespace net {
namespace {

constexpr std::size_t kDottedSize = 16;        // "255.255.255.255" and its terminator
constexpr const char* kBlanks = " \t\n\v\f\r"; // what the C library's address reader stops at
constexpr std::size_t kMaxPartDigits = 3;

} // namespace

std::uint32_t InetAddr(const char* text) {
    if (text == nullptr || std::strpbrk(text, kBlanks) != nullptr)
        return INADDR_NONE;
    // The C library's inet_addr: one to four parts, each decimal, octal or hex.
    return ::inet_addr(text);
}

std::optional<std::array<std::uint8_t, 4>> ParseDottedQuad(std::string_view text) {
    std::array<std::uint8_t, 4> parts{};
    std::size_t pos = 0;
    for (std::size_t part = 0; part < parts.size(); ++part) {
        if (part > 0) {
            if (pos >= text.size() || text[pos] != '.')
                return std::nullopt;
            ++pos;
        }
        unsigned value = 0;
        std::size_t digits = 0;
        while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9' && digits < kMaxPartDigits) {
            value = value * 10 + static_cast<unsigned>(text[pos] - '0');
            ++pos;
            ++digits;
        }
        if (digits == 0 || value > 255)
            return std::nullopt;
        parts[part] = static_cast<std::uint8_t>(value);
    }
    if (pos != text.size())
        return std::nullopt;
    return parts;
}

const char* InetNtoa(std::uint32_t addr) {
    thread_local char buffer[kDottedSize];
    const auto* b = reinterpret_cast<const unsigned char*>(&addr); // network order: first part first
    std::snprintf(buffer, sizeof buffer, "%u.%u.%u.%u", b[0], b[1], b[2], b[3]);
    return buffer;
}

} // namespace net
