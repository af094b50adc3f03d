#pragma once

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

// The password from a file, or from standard input for "-": everything up to one trailing line end.
// False with a message on err naming --password-file when it cannot be read. The password is never
// written anywhere.
bool ReadPassword(const std::string& path, std::istream& in, std::string& password, std::ostream& err);

} // namespace scan
