#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace scan {

// The whole site as the agents' retained messages tell it (tavlin/SITE/AGENT/status and
// tavlin/SITE/AGENT/cameras/ID), built message by message from a broker that may hold anything:
// odd topics, malformed JSON, oversized payloads and cameras beyond the cap are counted and skipped,
// and every text kept is cut to a bounded length, so memory stays bounded whatever arrives.
class SiteView {
  public:
    static constexpr std::size_t kMaxPayloadBytes = 65536;
    static constexpr std::size_t kMaxCameras = 65536; // camera messages kept per site
    static constexpr std::size_t kMaxAgents = 4096;
    static constexpr std::size_t kMaxTextBytes = 256; // per kept text

    explicit SiteView(std::string site);

    // One message; an empty payload removes what the topic held.
    void Take(std::string_view topic, std::string_view payload);

    // cameras (each with the agents that see it), agents (with their state), findings
    // (seen_by_several_agents, outside_subnet, replies_dropped) and skipped (the counts).
    nlohmann::ordered_json Report() const;
    // The report as text for a terminal: every text shown as host::ShownText shows it.
    std::string Text() const;
    // One CSV row per camera and agent that sees it, with a header row.
    std::string Csv() const;

  private:
    struct Sighting {
        std::string protocol, name, ip, mask, p2pId, label, interfaceName, interfaceAddress, lastSeen;
        bool subnetMatch = true;
    };
    struct Agent {
        std::string state, version, lastSearch;
        bool repliesDropped = false;
    };
    void TakeCamera(const std::string& agent, const std::string& id, std::string_view payload);
    void TakeStatus(const std::string& agent, std::string_view payload);

    std::string m_site;
    // camera id -> agent -> what that agent last said of it
    std::map<std::string, std::map<std::string, Sighting>> m_cameras;
    std::size_t m_cameraMessages = 0;
    std::map<std::string, Agent> m_agents;
    struct {
        std::size_t malformed = 0, oversized = 0, oddTopics = 0, overCap = 0;
    } m_skipped;
};

} // namespace scan
