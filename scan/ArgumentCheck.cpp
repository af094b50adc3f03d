/*
 * Checks command-line values before they are used. ParseDottedAddress turns strict dotted IPv4
 * text into network byte order, and IsNetmask tests a mask for contiguous leading ones.
 * ReadPassword reads a password from a file or standard input, caps its size, refuses a NUL byte
 * and warns about loose file modes. The functions share no state; the address and mask work in
 * host order inside and in network order at their edges.
 */
#include "scan/ArgumentCheck.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <iostream>

#include <arpa/inet.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/host/FileDescriptor.h"

namespace scan {
namespace {

// Mode bits that let the file's group or any other user read, change or run it.
constexpr mode_t kOthersMayUse = 077;
// Holds the four octal digits that "%04o" prints for the mode, plus the terminating NUL, with room
// to spare.
constexpr std::size_t kModeTextSize = 8;

} // namespace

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
        // Reads at most three digits per part, so value stays below 1000 and cannot overflow. In
        // "1234.0.0.0" the part reads 123, then the check for a dot finds '4' and fails.
        while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9' && pos - start < 3)
            value = value * 10 + static_cast<unsigned>(text[pos++] - '0');
        const std::size_t digits = pos - start;
        // Refuses an empty part as in "1..2.3", a value above 255 such as "256", and a leading
        // zero such as "010"; a lone "0" passes because it has one digit.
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
    const bool fromInput = path == "-";
    const std::string source = fromInput ? std::string("standard input") : "\"" + path + "\"";
    const auto unreadable = [&err, &source] {
        err << "tavlin-scan: --password-file: " << source << " cannot be read\n";
        return false;
    };
    // One byte more than a password file may hold tells a longer one (or /dev/zero) apart.
    std::string text(kMaxPasswordFileBytes + 1, '\0');
    if (fromInput) {
        // Asks for 4097 bytes; a short read at end of input only sets failbit, so only badbit
        // counts as unreadable and gcount gives the length.
        in.read(text.data(), static_cast<std::streamsize>(text.size()));
        if (in.bad())
            return unreadable();
        text.resize(static_cast<std::size_t>(in.gcount()));
    } else {
        // O_CLOEXEC keeps the descriptor out of any child process, and O_NOCTTY keeps a terminal
        // path from becoming the controlling terminal.
        const host::FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC));
        struct stat st {};
        // A directory can be opened read-only, so it is refused here rather than by a confusing
        // read result.
        if (!fd.IsOpen() || ::fstat(fd.Get(), &st) != 0 || S_ISDIR(st.st_mode))
            return unreadable();
        // Only regular files are checked, so a pipe or a device gets no warning. Example: mode
        // 0644 & 077 is 044, so the warning prints "0644".
        if (S_ISREG(st.st_mode) && (st.st_mode & kOthersMayUse) != 0) {
            std::array<char, kModeTextSize> mode{};
            std::snprintf(mode.data(), mode.size(), "%04o", static_cast<unsigned>(st.st_mode & 07777));
            err << "tavlin-scan: warning: --password-file: " << source << " may be read or changed by other "
                << "users (mode " << mode.data() << "); chmod 600 it\n";
        }
        std::size_t got = 0;
        // Loops because read may return fewer bytes than asked; EINTR retries and end of file
        // stops early.
        while (got < text.size()) {
            const ssize_t n = ::read(fd.Get(), text.data() + got, text.size() - got);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                return unreadable();
            if (n == 0)
                break;
            got += static_cast<std::size_t>(n);
        }
        text.resize(got);
    }
    // Reached only when the source had more than 4096 bytes, because the buffer is one byte larger
    // than the limit.
    if (text.size() > kMaxPasswordFileBytes) {
        err << "tavlin-scan: --password-file: " << source << " is longer than " << kMaxPasswordFileBytes
            << " bytes\n";
        return false;
    }
    if (text.find('\0') != std::string::npos) {
        err << "tavlin-scan: --password-file: " << source
            << " holds a NUL byte, which no password may hold\n";
        return false;
    }
    // Strips one "\n" and then one "\r", so "pw\r\n" and "pw\n" both give "pw", while "pw\n\n"
    // keeps one newline.
    if (!text.empty() && text.back() == '\n')
        text.pop_back();
    if (!text.empty() && text.back() == '\r')
        text.pop_back();
    password = std::move(text);
    return true;
}

} // namespace scan
