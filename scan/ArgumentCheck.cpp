#include "scan/ArgumentCheck.h"

#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>

#include <arpa/inet.h>

namespace scan {

std::optional<std::uint32_t> ParseDottedAddress(std::string_view text) {
    constexpr int kParts = 4;
    constexpr unsigned kMaxPart = 255;
    std::uint32_t hostOrder = 0;
    std::size_t pos = 0;
    for (int part = 0; part < kParts; ++part) {
        if (part > 0) {
            if (pos >= text.size() || text[pos] != '.')
                return std::nullopt;
            ++pos;
        }
        const std::size_t start = pos;
        unsigned value = 0;
        while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9' && pos - start < 3)
            value = value * 10 + static_cast<unsigned>(text[pos++] - '0');
        const std::size_t digits = pos - start;
        if (digits == 0 || value > kMaxPart || (digits > 1 && text[start] == '0'))
            return std::nullopt;
        hostOrder = (hostOrder << 8) | value;
    }
    if (pos != text.size())
        return std::nullopt;
    return htonl(hostOrder);
}

bool IsNetmask(std::uint32_t networkOrder) {
    const std::uint32_t m = ntohl(networkOrder);
    // Contiguous ones from the top: the inverted mask plus one is a power of two (or zero).
    const std::uint32_t inverted = ~m;
    return (inverted & (inverted + 1)) == 0;
}

bool ReadPassword(const std::string& path, std::istream& in, std::string& password, std::ostream& err) {
    std::string text;
    if (path == "-") {
        text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        if (in.bad()) {
            err << "tavlin-scan: --password-file: standard input cannot be read\n";
            return false;
        }
    } else {
        std::error_code ec;
        std::ifstream file(path, std::ios::binary);
        if (!file || std::filesystem::is_directory(path, ec)) {
            err << "tavlin-scan: --password-file: \"" << path << "\" cannot be read\n";
            return false;
        }
        text.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
        if (file.bad()) {
            err << "tavlin-scan: --password-file: \"" << path << "\" cannot be read\n";
            return false;
        }
    }
    if (!text.empty() && text.back() == '\n')
        text.pop_back();
    if (!text.empty() && text.back() == '\r')
        text.pop_back();
    password = std::move(text);
    return true;
}

} // namespace scan
