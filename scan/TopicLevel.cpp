/*
 * Turns any bytes into one MQTT topic level and checks names given on the command line. TopicLevel
 * repairs: it makes the input valid UTF-8, escapes the bytes a level cannot hold and cuts at the
 * limit. TopicLevelProblem only rejects, with a reason, and shares the limit and most of the
 * forbidden bytes.
 */
#include "scan/TopicLevel.h"

#include <array>

#include "platform/host/CodePage.h"

namespace scan {
namespace {

constexpr unsigned char kFirstPrintable = 0x20;
constexpr unsigned char kDelete = 0x7F;

// '%' is escaped as well, so a literal '%' in the input can never be read back as the start of an
// escape.
bool Escaped(unsigned char c) {
    return c < kFirstPrintable || c == kDelete || c == '/' || c == '+' || c == '#' || c == '%';
}

bool Continuation(unsigned char c) {
    return (c & 0xC0U) == 0x80U;
}

} // namespace

std::string TopicLevel(std::string_view bytes) {
    static constexpr std::array<char, 16> kHex{'0', '1', '2', '3', '4', '5', '6', '7',
                                               '8', '9', 'A', 'B', 'C', 'D', 'E', 'F'};
    const std::string valid = host::ValidUtf8(bytes);
    std::string level;
    for (std::size_t i = 0; i < valid.size();) {
        const auto c = static_cast<unsigned char>(valid[i]);
        std::size_t length = 1;
        // A byte that is not escaped takes its continuation bytes along with it. A multibyte
        // character is therefore copied or dropped whole, and the cut below never splits it.
        while (!Escaped(c) && i + length < valid.size() &&
               Continuation(static_cast<unsigned char>(valid[i + length])))
            ++length;
        const std::string piece =
            Escaped(c) ? std::string{'%', kHex[c >> 4U], kHex[c & 0xFU]} : valid.substr(i, length);
        // The level stops at the first piece that does not fit, so it is always a prefix. An
        // escape costs three bytes: at 126 bytes, "%2F" would make 129 and ends the level.
        if (level.size() + piece.size() > kMaxTopicLevelBytes)
            break;
        level += piece;
        i += length;
    }
    return level;
}

std::optional<std::string> TopicLevelProblem(std::string_view name) {
    if (name.empty())
        return "is empty";
    if (name.size() > kMaxTopicLevelBytes)
        return "is longer than " + std::to_string(kMaxTopicLevelBytes) + " bytes";
    // ValidUtf8 replaces each invalid sequence, so any difference from the input means the input
    // was not valid UTF-8.
    if (host::ValidUtf8(name) != name)
        return "is not UTF-8";
    // '%' passes here, although TopicLevel would escape it.
    for (const char ch : name) {
        const auto c = static_cast<unsigned char>(ch);
        if (c == '/' || c == '+' || c == '#' || c < kFirstPrintable || c == kDelete)
            return "holds '/', '+', '#' or a control character, which a topic level cannot";
    }
    return std::nullopt;
}

} // namespace scan
