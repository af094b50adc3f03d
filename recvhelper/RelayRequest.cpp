/*
 * Parses and formats the one-line text request a caller sends the helper. ParseRelayRequest
 * rejects bytes in stages: overall size, a single trailing newline, then an allowed character set.
 * It then splits on single spaces and dispatches on the first word, so the number and address
 * parsers only ever see digits, dots and lowercase letters. Each refusal goes through Refuse,
 * which fills error and returns nullopt. FormatRelayRequest writes the same grammar, so its output
 * parses back to the same request when the request's values lie within the parser's limits.
 */
#include "recvhelper/RelayRequest.h"

#include <charconv>
#include <string_view>

#include <arpa/inet.h>

namespace recvhelper {
namespace {

// A decimal number of at most 10 digits, no sign, no leading zero (but "0" itself).
bool ParseUnsigned(std::string_view text, unsigned& out) {
    // Ten digits can exceed a 32-bit unsigned; from_chars then reports an error, so such text
    // fails rather than wrapping.
    constexpr std::size_t kMaxDigits = 10;
    // "07" is refused while "0" is accepted, so each number has only one spelling.
    if (text.empty() || text.size() > kMaxDigits || (text.size() > 1 && text[0] == '0'))
        return false;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out);
    return error == std::errc() && end == text.data() + text.size();
}

// Exactly four dot-separated decimal numbers 0..255.
bool ParseDottedQuad(std::string_view text, std::uint32_t& out) {
    constexpr std::size_t kQuadMax = 15;
    if (text.size() > kQuadMax)
        return false;
    std::uint32_t hostOrder = 0;
    for (int part = 0; part < 4; ++part) {
        // The first three parts end at the next dot, and the last runs to the end of the text.
        // "1.2.3" fails when the third part has no dot. In "1.2.3.4.5" the last part is "4.5",
        // which ParseUnsigned rejects because it stops at the dot.
        const std::size_t dot = part < 3 ? text.find('.') : text.size();
        if (dot == std::string_view::npos)
            return false;
        unsigned value = 0;
        constexpr unsigned kOctetMax = 255;
        if (!ParseUnsigned(text.substr(0, dot), value) || value > kOctetMax)
            return false;
        hostOrder = (hostOrder << 8) | value;
        text = part < 3 ? text.substr(dot + 1) : std::string_view();
    }
    out = htonl(hostOrder);
    return true;
}

// Splits at every single space and keeps empty fields: "relay  3" gives "relay", "", "3", and the
// empty field then fails ValidIfindex. An empty line still yields one empty field, so fields[0]
// always exists.
std::vector<std::string_view> Fields(std::string_view line) {
    std::vector<std::string_view> fields;
    std::size_t start = 0;
    for (;;) {
        const std::size_t space = line.find(' ', start);
        fields.push_back(
            line.substr(start, space == std::string_view::npos ? std::string_view::npos : space - start));
        if (space == std::string_view::npos)
            return fields;
        start = space + 1;
    }
}

std::optional<RelayRequest> Refuse(std::string& error, std::string reason) {
    error = std::move(reason);
    return std::nullopt;
}

bool ValidIfindex(std::string_view text, unsigned& out) {
    // Zero is refused as an interface index.
    return ParseUnsigned(text, out) && out > 0;
}

} // namespace

std::optional<RelayRequest> ParseRelayRequest(std::span<const std::uint8_t> bytes, std::string& error) {
    // The size is checked before anything else is read; the 1024-byte limit includes the newline.
    if (bytes.size() > kMaxRequestBytes)
        return Refuse(error, "request too long");
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (text.empty() || text.back() != '\n')
        return Refuse(error, "request does not end with a newline");
    const std::string_view line = text.substr(0, text.size() - 1);
    if (line.find('\n') != std::string_view::npos)
        return Refuse(error, "more than one line");
    // Uppercase letters, tabs and control characters are refused here, so "Relay" fails with this
    // message, not "unknown request".
    for (const char c : line)
        if (c != ' ' && c != '.' && (c < '0' || c > '9') && (c < 'a' || c > 'z'))
            return Refuse(error, "unexpected character in request");
    const std::vector<std::string_view> fields = Fields(line);
    RelayRequest request;
    // Every field after "relay" must be an index, with 1 to 8 of them: "relay 2 3\n" gives
    // ifindexes {2, 3}.
    if (fields[0] == "relay") {
        request.kind = RelayRequest::Kind::Relay;
        if (fields.size() < 2)
            return Refuse(error, "relay names no interface");
        if (fields.size() - 1 > kMaxRelaySlots)
            return Refuse(error, "too many sockets to relay");
        for (std::size_t i = 1; i < fields.size(); ++i) {
            unsigned ifindex = 0;
            if (!ValidIfindex(fields[i], ifindex))
                return Refuse(error, "not an interface index: " + std::string(fields[i]));
            request.ifindexes.push_back(ifindex);
        }
        return request;
    }
    if (fields[0] == "probe") {
        request.kind = RelayRequest::Kind::Probe;
        // A probe needs the word, an interface, a wait and at least one address. Addresses are the
        // fields from the fourth on, at most 64 of them.
        if (fields.size() < 4)
            return Refuse(error, "probe needs an interface, a wait and an address");
        if (fields.size() - 3 > kMaxProbeAddresses)
            return Refuse(error, "too many addresses to probe");
        if (!ValidIfindex(fields[1], request.ifindex))
            return Refuse(error, "not an interface index: " + std::string(fields[1]));
        // The wait must lie within 30..10000 ms.
        if (!ParseUnsigned(fields[2], request.waitMs) || request.waitMs < kMinProbeWaitMs ||
            request.waitMs > kMaxProbeWaitMs)
            return Refuse(error, "probe wait out of range: " + std::string(fields[2]));
        for (std::size_t i = 3; i < fields.size(); ++i) {
            std::uint32_t address = 0;
            if (!ParseDottedQuad(fields[i], address))
                return Refuse(error, "not an IPv4 address: " + std::string(fields[i]));
            request.addresses.push_back(address);
        }
        return request;
    }
    return Refuse(error, "unknown request");
}

// Checks none of the parser's limits; a relay request with no indexes formats as "relay\n", which
// the parser refuses.
std::string FormatRelayRequest(const RelayRequest& request) {
    std::string text;
    if (request.kind == RelayRequest::Kind::Relay) {
        text = "relay";
        for (const unsigned ifindex : request.ifindexes)
            text += " " + std::to_string(ifindex);
    } else {
        text = "probe " + std::to_string(request.ifindex) + " " + std::to_string(request.waitMs);
        for (const std::uint32_t address : request.addresses) {
            // The stored network-order address goes straight into in_addr, as sockets hold it, so
            // inet_ntop prints the dotted quad.
            in_addr a{address};
            char dotted[INET_ADDRSTRLEN] = {};
            inet_ntop(AF_INET, &a, dotted, sizeof dotted);
            text += std::string(" ") + dotted;
        }
    }
    return text + "\n";
}

} // namespace recvhelper
