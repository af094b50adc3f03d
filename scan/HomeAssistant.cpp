/*
 * Builds Home Assistant MQTT discovery messages for the cameras an agent reports. DiscoveryId
 * turns any text into a bounded ID made only of [A-Za-z0-9_-], and adds an FNV-1a hash whenever it
 * had to change or cut the text. HomeAssistantTopic and HomeAssistantCamera both pass the agent
 * and the camera identity through DiscoveryId, so the config topic and the unique_id agree for the
 * same pair. Camera fields are read defensively: a field that is missing or not a string becomes
 * an empty text.
 */
#include "scan/HomeAssistant.h"

#include <array>
#include <cstdint>

#include "scan/ArgumentCheck.h"

namespace scan {
namespace {

using Json = nlohmann::ordered_json;

// At most this many bytes of the text are kept before any hash suffix, so an ID is never longer
// than 64 + 1 + 16 = 81 bytes.
constexpr std::size_t kMaxIdBytes = 64;
// One hex digit for each 4 bits of the 64-bit hash.
constexpr int kHashHexDigits = 16;

// FNV-1a, 64 bits: stable across runs and builds, which std::hash is not promised to be.
std::uint64_t Fnv1a(std::string_view text) {
    constexpr std::uint64_t kOffset = 14695981039346656037ULL;
    constexpr std::uint64_t kPrime = 1099511628211ULL;
    std::uint64_t hash = kOffset;
    for (const char c : text) {
        // The cast to unsigned char makes bytes above 0x7F XOR in as 128..255 rather than
        // sign-extended, so the hash is the same whether char is signed or not.
        hash ^= static_cast<unsigned char>(c);
        hash *= kPrime;
    }
    return hash;
}

bool Plain(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

std::string Text(const Json& camera, const char* key) {
    const auto it = camera.find(key);
    return it != camera.end() && it->is_string() ? it->get<std::string>() : std::string();
}

} // namespace

std::string DiscoveryId(std::string_view text) {
    std::string id;
    // An empty text and a text longer than kMaxIdBytes count as replaced from the start. An empty
    // text still yields a non-empty ID, and a cut text is hashed over its whole length, so two
    // long texts that share their first 64 bytes stay apart.
    bool replaced = text.empty() || text.size() > kMaxIdBytes;
    for (const char c : text.substr(0, kMaxIdBytes)) {
        replaced = replaced || !Plain(c);
        id += Plain(c) ? c : '_';
    }
    if (replaced) {
        static constexpr std::array<char, 16> kHex{'0', '1', '2', '3', '4', '5', '6', '7',
                                                   '8', '9', 'a', 'b', 'c', 'd', 'e', 'f'};
        std::uint64_t hash = Fnv1a(text);
        std::string digits(kHashHexDigits, '0');
        // Fills the digits from the right, shifting 4 bits each step, so digits[0] holds the top
        // nibble; a hash of 0x1f gives fifteen '0's then "1f". Example: "a b" becomes "a_b_" plus
        // 16 digits, while "a_b" stays "a_b" with no suffix.
        for (int i = kHashHexDigits - 1; i >= 0; --i, hash >>= 4U)
            digits[static_cast<std::size_t>(i)] = kHex[hash & 0xFU];
        id += "_" + digits;
    }
    return id;
}

std::string HomeAssistantTopic(const std::string& prefix, const std::string& agent,
                               const std::string& identity) {
    return prefix + "/sensor/tavlin_" + DiscoveryId(agent) + "/" + DiscoveryId(identity) + "/config";
}

HomeAssistantSensor HomeAssistantCamera(const std::string& prefix, const std::string& agent,
                                        const std::string& agentTopic, const std::string& identity,
                                        const std::string& stateTopic, const nlohmann::ordered_json& camera) {
    // An unnamed camera's device is named by its identity, so the device name is never empty.
    const std::string name = Text(camera, "name");
    Json device{{"identifiers", Json::array({"tavlin_" + DiscoveryId(identity)})},
                {"name", name.empty() ? identity : name},
                {"model", Text(camera, "label")},
                {"sw_version", Text(camera, "app_version")}};
    // Home Assistant refuses a config whose URL is malformed: only a well-formed address and port.
    const std::string ip = Text(camera, "ip");
    // The port must be an integer JSON number from 1 to 65535; a string "80" or a 0 leaves
    // configuration_url out, and so does an address that ParseDottedAddress rejects.
    const auto port = camera.find("port");
    if (ParseDottedAddress(ip) && port != camera.end() && port->is_number_integer() && port->get<int>() > 0 &&
        port->get<int>() <= 65535)
        device["configuration_url"] = "http://" + ip + ":" + std::to_string(port->get<int>()) + "/";
    // unique_id combines agent and camera, so each agent gets its own sensor, while the device
    // identifiers use the identity alone and so put the sensors of several agents on one device.
    Json config{{"name", "Address"},
                {"unique_id", "tavlin_" + DiscoveryId(agent) + "_" + DiscoveryId(identity) + "_address"},
                {"state_topic", stateTopic},
                {"value_template", "{{ value_json.ip }}"},
                {"availability_topic", agentTopic + "/status"},
                {"availability_template", "{{ value_json.state }}"},
                {"payload_available", "online"},
                {"payload_not_available", "offline"},
                {"device", std::move(device)}};
    return {HomeAssistantTopic(prefix, agent, identity), std::move(config)};
}

} // namespace scan
