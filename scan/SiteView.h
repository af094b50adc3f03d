#pragma once

#include <cstddef>
#include <iosfwd>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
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

    // One message; an empty payload removes what the topic held. now: when it arrived (RFC 3339): an
    // agent this view held online and that turns offline without a time of its own (its last will)
    // is offline since now.
    void Take(std::string_view topic, std::string_view payload, std::string_view now = {});

    // cameras (each with the agents that see it), agents (with their state), findings
    // (seen_by_several_agents, outside_subnet, replies_dropped, incomplete: agents of which fewer
    // camera messages arrived than they keep) and skipped (the counts).
    nlohmann::ordered_json Report() const;
    // Report as JSON text (JsonDump with indent), written camera by camera so that a large site never
    // exists twice in memory.
    void WriteJson(std::ostream& out, int indent) const;
    // The report as text for a terminal: every text shown as host::ShownText shows it.
    std::string Text() const;
    // One CSV row per camera and agent that sees it, and one per agent that sees none, with a header
    // row.
    std::string Csv() const;

    // What changed since the last call (the first call: everything held), one object per camera or
    // agent: {"event":"appeared"|"changed"|"disappeared","camera":{...}} and
    // {"event":"appeared"|"changed"|"offline"|"disappeared","agent":{...}}, with the objects of
    // Report; {"event":"skipped","skipped":{...}} when the skipped counts grew. An agent's heartbeat
    // (a new last search and nothing else) is no change.
    std::vector<nlohmann::ordered_json> Events();

    // A watcher that subscribes again hears the retained state anew, but not what was cleared while
    // it was away. BeginResync (before subscribing again) notes every camera message and agent held;
    // EndResync (once the retained state has had time to arrive) removes the camera messages that did
    // not come again, as if cleared (a watcher is told), of agents whose status came again.
    void BeginResync();
    void EndResync();

  private:
    struct Sighting {
        std::string protocol, name, ip, mask, p2pId, label, interfaceName, interfaceAddress, lastSeen;
        bool subnetMatch = true;
        bool operator==(const Sighting&) const = default;
    };
    using Sightings = std::map<std::string, Sighting>; // agent -> what that agent last said
    struct Agent {
        std::string state, version, since, lastSearch;
        bool repliesDropped = false;
        long long cameraTopics = -1; // camera messages it keeps on the broker, -1 when it did not say
        // What a watcher is told of: everything but the heartbeat's time.
        bool SameFacts(const Agent& other) const;
    };
    struct Skipped {
        std::size_t malformed = 0, oversized = 0, oddTopics = 0, overCap = 0;
        bool operator==(const Skipped&) const = default;
    };
    // A camera changed since the last Events: whether it was held then, and, once gone, its last
    // object.
    struct CameraTouch {
        bool existed = false;
        nlohmann::ordered_json gone;
    };

    void TakeCamera(const std::string& agent, const std::string& id, std::string_view payload);
    void TakeStatus(const std::string& agent, std::string_view payload, std::string_view now);
    void TouchCamera(const std::string& id, bool existed);
    nlohmann::ordered_json CameraObject(const std::string& id, const Sightings& sightings) const;
    // cameras: how many the agent sees; newest: the newest last_seen among them.
    nlohmann::ordered_json AgentObject(const std::string& name, const Agent& agent, std::size_t cameras,
                                       const std::string& newest) const;
    // Every agent's object, in name order.
    nlohmann::ordered_json Agents() const;
    nlohmann::ordered_json SkippedObject() const;
    nlohmann::ordered_json Findings() const;
    struct AgentTally {
        std::size_t cameras = 0;
        std::string newest;
    };
    std::map<std::string, AgentTally> Tallies() const;

    std::string m_site;
    std::map<std::string, Sightings> m_cameras; // by camera id
    std::size_t m_cameraMessages = 0;
    std::map<std::string, Agent> m_agents;
    Skipped m_skipped;
    // What Events reports next: cameras and agents (as they were) touched since its last call.
    std::map<std::string, CameraTouch> m_touchedCameras;
    std::map<std::string, std::optional<Agent>> m_touchedAgents;
    Skipped m_skippedTold;
    // Held when BeginResync was called and not heard of since: (camera id, agent) and agent names.
    std::set<std::pair<std::string, std::string>> m_unconfirmedCameras;
    std::set<std::string> m_unconfirmedAgents;
};

} // namespace scan
