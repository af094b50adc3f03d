#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace net {

// Dotted-decimal text to an IPv4 address in network byte order; a text that is not an
// address gives 255.255.255.255 (INADDR_NONE). The C library's forms are read (one to four parts,
// each decimal, octal or hex), but a text with a blank anywhere is no address: the C library stops
// at the first blank and ignores what follows, so "192.168.7.9<TAB>@x.i" would pass as 192.168.7.9.
std::uint32_t InetAddr(const char* text);

// The four numbers of a plain dotted quad: four parts of one to three decimal digits, each 0..255,
// joined by single dots, and nothing else (no blanks, signs, short or hex forms). First part first.
std::optional<std::array<std::uint8_t, 4>> ParseDottedQuad(std::string_view text);

// Address in network byte order to dotted-decimal text. The text lives in a per-thread
// buffer that stays valid until the next call on the same thread.
const char* InetNtoa(std::uint32_t addr);

} // namespace net
