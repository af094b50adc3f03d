#pragma once

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>

namespace scan {

// Four decimal numbers 0..255 joined by dots, nothing else (no leading zeros, which some readers
// take for octal). The address in network byte order, or nullopt.
std::optional<std::uint32_t> ParseDottedAddress(std::string_view text);

// A netmask: ones contiguous from the top (0.0.0.0 and 255.255.255.255 included).
bool IsNetmask(std::uint32_t networkOrder);

// The most a password file (or standard input) may hold; a camera takes far fewer bytes.
inline constexpr std::size_t kMaxPasswordFileBytes = 4096;

// The password from a file, or from standard input for "-": everything up to one trailing line end.
// False with a message on err naming --password-file when it cannot be read, holds more than
// kMaxPasswordFileBytes (no more is read: /dev/zero ends at once) or holds a NUL byte. A regular file
// that its group or other users may read or change gives a warning on err, and is still used. The
// password is never written anywhere.
bool ReadPassword(const std::string& path, std::istream& in, std::string& password, std::ostream& err);

} // namespace scan
