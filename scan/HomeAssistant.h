#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace scan {

// The prefix Home Assistant's MQTT discovery listens on unless told otherwise.
inline constexpr const char* kHomeAssistantPrefix = "homeassistant";

// Any text as a discovery node or object ID, which Home Assistant takes only of [A-Za-z0-9_-]: other
// bytes become '_', and where any did, a hash of the whole text follows so that two texts that differ
// only there stay apart. Bounded in length.
std::string DiscoveryId(std::string_view text);

// One camera as a Home Assistant sensor: the retained config topic
// PREFIX/sensor/tavlin_AGENT/CAMERA/config and its config. The sensor's state is the camera's
// address, read from the agent's camera message (stateTopic); it is available while the agent's
// status says "online". The device block names the camera (identifiers, name, model, sw_version,
// and its web page as configuration_url where its address and port are well formed), so one camera
// seen by two agents is one device.
struct HomeAssistantSensor {
    std::string topic;
    nlohmann::ordered_json config;
};
HomeAssistantSensor HomeAssistantCamera(const std::string& prefix, const std::string& agent,
                                        const std::string& agentTopic, const std::string& identity,
                                        const std::string& stateTopic, const nlohmann::ordered_json& camera);
// The config topic alone, to clear it when the camera goes.
std::string HomeAssistantTopic(const std::string& prefix, const std::string& agent,
                               const std::string& identity);

} // namespace scan
