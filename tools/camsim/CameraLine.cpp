/*
 * Turns a camera line of comma-separated key=value pairs into a SimCamera for the simulator and
 * checks the result. Defaults gives a camera baseline values from its index, and Apply then
 * overwrites fields in the order of the pairs, so a later key replaces an earlier one. Complete
 * checks the whole record and fills gateway, DNS and endpoint only where they are still empty, so
 * it belongs after every Apply. ReadFile supplies the lines, trimmed, with blank and '#' lines
 * left out. Every error is a std::invalid_argument that names the key and the rule it broke.
 */
#include "tools/camsim/CameraLine.h"

#include <array>
#include <charconv>
#include <cstdio>
#include <fstream>
#include <stdexcept>

#include "tools/camsim/DhRecord.h"
#include "tools/camsim/DottedQuad.h"
#include "tools/camsim/OnvifDiscovery.h"

namespace camsim {
namespace {

// Each parse and check error passes through here, so the message names the key at fault.
[[noreturn]] void Bad(const std::string& key, const std::string& why) {
    throw std::invalid_argument("camera key '" + key + "': " + why);
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Strips blanks and tabs from both ends and a carriage return from the end, so lines from CRLF
// files parse alike; an all-blank text gives an empty view.
std::string_view Trim(std::string_view s) {
    const auto first = s.find_first_not_of(" \t");
    if (first == std::string_view::npos)
        return {};
    const auto last = s.find_last_not_of(" \t\r");
    return s.substr(first, last - first + 1);
}

struct Pair {
    std::string key;
    std::string value;
};

// Splits at unescaped commas and resolves the escapes of each value.
std::vector<Pair> Split(std::string_view line) {
    std::vector<Pair> pairs;
    std::string raw; // text of the current pair up to '=' (the key), escapes not yet resolved
    std::string value;
    bool inValue = false;
    // Ends a pair. Text without '=' is an error unless it is blank, so the empty pairs of ',,' or
    // a trailing comma are skipped, and a '=' needs a key. Only the key is trimmed; the value
    // keeps its blanks.
    auto finish = [&] {
        const std::string key(Trim(raw));
        if (!inValue) {
            if (!key.empty())
                Bad(key, "missing '='");
        } else {
            if (key.empty())
                throw std::invalid_argument("camera line: a value without a key");
            pairs.push_back({key, value});
        }
        raw.clear();
        value.clear();
        inValue = false;
    };
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (c == ',') {
            finish();
        } else if (!inValue) {
            // Only the first '=' starts the value; any later one is value text.
            if (c == '=')
                inValue = true;
            else
                raw += c;
        } else if (c == '\\') {
            // Escapes work only in values: '\,' and '\\' give the character itself, '\x' with two
            // hex digits gives that byte ('\x7f' gives 127), and any other escape, or a backslash
            // that ends the line, is an error.
            if (i + 1 >= line.size())
                Bad(std::string(Trim(raw)), "a backslash ends the value");
            const char next = line[++i];
            if (next == ',' || next == '\\') {
                value += next;
            } else if (next == 'x' && i + 2 < line.size() && HexDigit(line[i + 1]) >= 0 &&
                       HexDigit(line[i + 2]) >= 0) {
                value += static_cast<char>(HexDigit(line[i + 1]) * 16 + HexDigit(line[i + 2]));
                i += 2;
            } else {
                Bad(std::string(Trim(raw)), "unknown escape \\" + std::string(1, next));
            }
        } else {
            value += c;
        }
    }
    finish();
    return pairs;
}

// Accepts only a whole decimal text from min to max, so '8080x', ' 80', '+1' and an empty text
// fail, as does -1 for a port.
long Number(const std::string& key, const std::string& value, long min, long max) {
    long n = 0;
    const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), n);
    if (ec != std::errc() || end != value.data() + value.size() || value.empty() || n < min || n > max)
        Bad(key,
            "'" + value + "' is not a number from " + std::to_string(min) + " to " + std::to_string(max));
    return n;
}

// Reads up to N hex pairs into the leading bytes and leaves the rest zero: Hex<6>("0a0b") gives 0a
// 0b 00 00 00 00, and an empty value gives all zeros.
template <std::size_t N> std::array<std::uint8_t, N> Hex(const std::string& key, const std::string& value) {
    if (value.size() % 2 != 0 || value.size() > 2 * N)
        Bad(key, "expects up to " + std::to_string(N) + " bytes as pairs of hex digits");
    std::array<std::uint8_t, N> bytes{};
    for (std::size_t i = 0; i < value.size() / 2; ++i) {
        const int hi = HexDigit(value[2 * i]);
        const int lo = HexDigit(value[2 * i + 1]);
        if (hi < 0 || lo < 0)
            Bad(key, "'" + value + "' is not hex");
        bytes[i] = static_cast<std::uint8_t>(hi * 16 + lo);
    }
    return bytes;
}

void CheckQuad(const std::string& key, const std::string& value) {
    if (!DottedQuad::Parse(value))
        Bad(key, "'" + value + "' is not four numbers 0 to 255 joined by dots");
}

// A text may fill its whole field width; a NUL, which a '\x00' escape can produce, is refused.
void CheckText(const std::string& key, const std::string& value, DhRecord::Field field) {
    if (value.size() > field.width)
        Bad(key, "longer than its " + std::to_string(field.width) + "-byte field");
    if (value.find('\0') != std::string::npos)
        Bad(key, "holds a NUL byte");
}

} // namespace

void CameraLine::Apply(std::string_view line, SimCamera& camera) {
    constexpr long kMaxPort = 65535;
    constexpr long kMaxDelayMs = 600000;
    for (const auto& [key, value] : Split(line)) {
        if (key == "proto") {
            // One protocol, "both" (DH and MO_I), or protocols joined by '+' (dh+onvif).
            camera.dh = camera.moi = camera.onvif = false;
            // Runs once past the last '+' so the final part is checked too; an empty value or a
            // trailing '+' yields an empty part, which fails.
            for (std::size_t at = 0; at <= value.size();) {
                const std::size_t end = std::min(value.find('+', at), value.size());
                const std::string_view one = std::string_view(value).substr(at, end - at);
                if (one == "dh" || one == "both")
                    camera.dh = true;
                if (one == "moi" || one == "both")
                    camera.moi = true;
                if (one == "onvif")
                    camera.onvif = true;
                if (one != "dh" && one != "moi" && one != "both" && one != "onvif")
                    Bad(key, "expects dh, moi, both or onvif, or several joined by +");
                at = end + 1;
            }
        } else if (key == "ip") {
            // Address texts are stored as given and checked by Complete.
            camera.ip = value;
        } else if (key == "mask") {
            camera.mask = value;
        } else if (key == "gw") {
            camera.gateway = value;
        } else if (key == "extra") {
            camera.extra = value;
        } else if (key == "dns") {
            camera.dns = value;
        } else if (key == "port") {
            camera.port = static_cast<std::uint16_t>(Number(key, value, 0, kMaxPort));
        } else if (key == "p2p") {
            camera.p2p = value;
        } else if (key == "name") {
            camera.name = value;
        } else if (key == "hardware") {
            camera.hardware = value;
        } else if (key == "location") {
            camera.location = value;
        } else if (key == "uuid") {
            // The 'urn:uuid:' prefix is added here; Complete derives an endpoint only when no uuid
            // was given.
            camera.endpoint = "urn:uuid:" + std::string(value);
        } else if (key == "sys") {
            camera.sysVersion = value;
        } else if (key == "app") {
            camera.appVersion = value;
        } else if (key == "user") {
            camera.user = value;
        } else if (key == "password") {
            camera.password = value;
        } else if (key == "dhcp") {
            // Numeric keys go through Number, so a value out of range throws before the field
            // changes.
            camera.dhcp = static_cast<std::uint8_t>(Number(key, value, 0, 1));
        } else if (key == "rawaddr") {
            camera.rawAddresses = Number(key, value, 0, 1) == 1;
        } else if (key == "res1") {
            camera.reserved1 = Hex<6>(key, value);
        } else if (key == "res2") {
            // Reads one byte from at most two hex digits; an empty value gives 0.
            camera.reserved2 = Hex<1>(key, value)[0];
        } else if (key == "res3") {
            camera.reserved3 = Hex<22>(key, value);
        } else if (key == "delay") {
            camera.delayMs = static_cast<int>(Number(key, value, 0, kMaxDelayMs));
        } else {
            Bad(key, "unknown key");
        }
    }
}

// No ip, gateway or DNS is set here, so Complete demands an ip and derives the other two.
SimCamera CameraLine::Defaults(unsigned index) {
    SimCamera camera;
    camera.mask = "255.255.255.0";
    camera.extra = "0.0.0.0";
    camera.port = 80;
    std::array<char, 32> p2p{};
    // At least six digits, zero-filled: index 7 gives SIM000007, and a longer index prints in
    // full.
    std::snprintf(p2p.data(), p2p.size(), "SIM%06u", index);
    camera.p2p = p2p.data();
    camera.name = "Camera " + std::to_string(index);
    camera.sysVersion = "67.1.61.0";
    camera.appVersion = "2.1.0.3";
    camera.user = "admin";
    camera.hardware = "camsim";
    camera.location = "lab";
    return camera;
}

void CameraLine::Complete(SimCamera& camera) {
    if (!camera.dh && !camera.moi && !camera.onvif)
        throw std::invalid_argument("camera speaks no protocol");
    if (camera.ip.empty())
        Bad("ip", "every camera needs an address");
    CheckQuad("ip", camera.ip);
    const DottedQuad::Bytes ip = *DottedQuad::Parse(camera.ip);
    if (camera.gateway.empty())
        camera.gateway = DottedQuad::Format({ip[0], ip[1], ip[2], 1});
    if (camera.dns.empty())
        camera.dns = camera.gateway;
    if (camera.rawAddresses) {
        // A camera that reports texts no address looks like, as a faulty or hostile one does.
        if (camera.moi)
            Bad("rawaddr", "MO_I carries addresses as four bytes");
        // Raw address texts are checked only for width and NULs; the ip itself was checked as an
        // address above in either case.
        CheckText("mask", camera.mask, DhRecord::kMask);
        CheckText("gw", camera.gateway, DhRecord::kGateway);
        CheckText("extra", camera.extra, DhRecord::kExtra);
        CheckText("dns", camera.dns, DhRecord::kDns);
    } else {
        CheckQuad("mask", camera.mask);
        CheckQuad("gw", camera.gateway);
        CheckQuad("extra", camera.extra);
        CheckQuad("dns", camera.dns);
    }
    CheckText("p2p", camera.p2p, DhRecord::kP2p);
    CheckText("name", camera.name, DhRecord::kName);
    // Hardware, location and endpoint each take at most 128 bytes.
    constexpr std::size_t kOnvifText = 128;
    if (camera.hardware.size() > kOnvifText || camera.location.size() > kOnvifText)
        Bad("hardware", "hardware and location take at most " + std::to_string(kOnvifText) + " bytes");
    if (camera.endpoint.empty())
        camera.endpoint = OnvifDiscovery::DerivedEndpoint(camera);
    // The check comes after derivation, so a derived endpoint must also keep within the length and
    // have no blanks.
    if (camera.endpoint.size() > kOnvifText || camera.endpoint.find_first_of(" \t\r\n") != std::string::npos)
        Bad("uuid", "expects at most " + std::to_string(kOnvifText) + " bytes without blanks");
    // Versions must fit their DH fields for every camera, whether it speaks MO_I or not.
    CheckText("sys", camera.sysVersion, DhRecord::kSysVersion);
    CheckText("app", camera.appVersion, DhRecord::kAppVersion);
    CheckText("user", camera.user, DhRecord::kUser);
    CheckText("password", camera.password, DhRecord::kPassword);
    if (camera.moi) {
        // MO_I carries a version as four bytes.
        CheckQuad("sys", camera.sysVersion);
        CheckQuad("app", camera.appVersion);
    }
}

// Returns trimmed lines without blank ones or those that start with '#'; a file that cannot be
// opened throws.
std::vector<std::string> CameraLine::ReadFile(const std::string& path) {
    std::ifstream in(path);
    if (!in)
        throw std::invalid_argument("cannot read camera file " + path);
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(in, line)) {
        const std::string_view trimmed = Trim(line);
        if (trimmed.empty() || trimmed.front() == '#')
            continue;
        lines.emplace_back(trimmed);
    }
    return lines;
}

} // namespace camsim
