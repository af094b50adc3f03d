#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace net {

// Header fields on the wire are big-endian. The caller has checked that at + 1 lies inside.
inline std::uint16_t ReadBe16(std::span<const std::uint8_t> bytes, std::size_t at) {
    return static_cast<std::uint16_t>((bytes[at] << 8U) | bytes[at + 1]);
}

inline void WriteBe16(std::uint8_t* out, std::uint16_t value) {
    out[0] = static_cast<std::uint8_t>(value >> 8U);
    out[1] = static_cast<std::uint8_t>(value & 0xFFU);
}

} // namespace net
