#include "scan/SiteView.h"

#include <algorithm>

#include "platform/host/ShownText.h"
#include "scan/CsvText.h"
#include "scan/TextTable.h"
#include "scan/TopicLevel.h"

namespace scan {
namespace {

using Json = nlohmann::ordered_json;

constexpr std::string_view kRoot = "tavlin";
constexpr std::string_view kStatus = "status";
constexpr std::string_view kCameras = "cameras";

std::vector<std::string_view> Levels(std::string_view topic) {
    std::vector<std::string_view> levels;
    constexpr std::size_t kMostLevels = 6;
    while (levels.size() < kMostLevels) {
        const std::size_t slash = topic.find('/');
        levels.push_back(topic.substr(0, slash));
        if (slash == std::string_view::npos)
            break;
        topic.remove_prefix(slash + 1);
    }
    return levels;
}

std::string Field(const Json& object, const char* key) {
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string())
        return {};
    const auto& text = it->get_ref<const std::string&>();
    return text.substr(0, SiteView::kMaxTextBytes);
}

bool Flag(const Json& object, const char* key, bool otherwise) {
    const auto it = object.find(key);
    return it != object.end() && it->is_boolean() ? it->get<bool>() : otherwise;
}

// Replies dropped before any socket saw them: the agent's warning, or an interface where replies
// from outside do not arrive and no packet socket receives beside the filters.
bool RepliesDropped(const Json& status) {
    const auto warning = status.find("warning");
    if (warning != status.end() && warning->is_string())
        return true;
    const auto paths = status.find("reverse_path");
    if (paths == status.end() || !paths->is_array())
        return false;
    return std::any_of(paths->begin(), paths->end(), [](const Json& row) {
        return row.is_object() && !Flag(row, "outside_replies_arrive", true) &&
               !Flag(row, "packet_sockets", false);
    });
}

} // namespace

SiteView::SiteView(std::string site) : m_site(std::move(site)) {}

void SiteView::Take(std::string_view topic, std::string_view payload) {
    const std::vector<std::string_view> levels = Levels(topic);
    const bool status = levels.size() == 4 && levels[3] == kStatus;
    const bool camera = levels.size() == 5 && levels[3] == kCameras;
    if ((!status && !camera) || levels[0] != kRoot || levels[1] != m_site || levels[2].empty() ||
        levels[2].size() > kMaxTopicLevelBytes ||
        (camera && (levels[4].empty() || levels[4].size() > kMaxTopicLevelBytes))) {
        ++m_skipped.oddTopics;
        return;
    }
    if (payload.size() > kMaxPayloadBytes) {
        ++m_skipped.oversized;
        return;
    }
    const std::string agent(levels[2]);
    if (camera)
        TakeCamera(agent, std::string(levels[4]), payload);
    else
        TakeStatus(agent, payload);
}

void SiteView::TakeCamera(const std::string& agent, const std::string& id, std::string_view payload) {
    const auto known = m_cameras.find(id);
    const bool held = known != m_cameras.end() && known->second.count(agent) != 0;
    if (payload.empty()) {
        if (held) {
            known->second.erase(agent);
            --m_cameraMessages;
            if (known->second.empty())
                m_cameras.erase(known);
        }
        return;
    }
    const Json message = Json::parse(payload, nullptr, false);
    if (!message.is_object()) {
        ++m_skipped.malformed;
        return;
    }
    if (!held && m_cameraMessages >= kMaxCameras) {
        ++m_skipped.overCap;
        return;
    }
    Sighting sighting{Field(message, "protocol"),  Field(message, "name"),
                      Field(message, "ip"),        Field(message, "mask"),
                      Field(message, "p2p_id"),    Field(message, "label"),
                      Field(message, "interface"), Field(message, "interface_address"),
                      Field(message, "last_seen"), Flag(message, "subnet_match", true)};
    if (!held)
        ++m_cameraMessages;
    m_cameras[id][agent] = std::move(sighting);
}

void SiteView::TakeStatus(const std::string& agent, std::string_view payload) {
    if (payload.empty()) {
        m_agents.erase(agent);
        return;
    }
    const Json status = Json::parse(payload, nullptr, false);
    if (!status.is_object()) {
        ++m_skipped.malformed;
        return;
    }
    if (m_agents.count(agent) == 0 && m_agents.size() >= kMaxAgents) {
        ++m_skipped.overCap;
        return;
    }
    m_agents[agent] = {Field(status, "state"), Field(status, "version"), Field(status, "last_search"),
                       RepliesDropped(status)};
}

nlohmann::ordered_json SiteView::Report() const {
    Json cameras = Json::array();
    Json several = Json::array();
    Json outside = Json::array();
    std::map<std::string, std::size_t> perAgent;
    for (const auto& [id, sightings] : m_cameras) {
        // The camera's own fields from the agent that saw it last.
        const Sighting& latest =
            std::max_element(sightings.begin(), sightings.end(), [](const auto& a, const auto& b) {
                return a.second.lastSeen < b.second.lastSeen;
            })->second;
        Json seenBy = Json::array();
        for (const auto& [agent, s] : sightings) {
            ++perAgent[agent];
            seenBy.push_back({{"agent", agent},
                              {"interface", s.interfaceName},
                              {"interface_address", s.interfaceAddress},
                              {"subnet_match", s.subnetMatch},
                              {"last_seen", s.lastSeen}});
            if (!s.subnetMatch)
                outside.push_back({{"id", id},
                                   {"ip", s.ip},
                                   {"mask", s.mask},
                                   {"agent", agent},
                                   {"interface", s.interfaceName}});
        }
        if (sightings.size() > 1)
            several.push_back(id);
        cameras.push_back({{"id", id},
                           {"protocol", latest.protocol},
                           {"label", latest.label},
                           {"name", latest.name},
                           {"ip", latest.ip},
                           {"p2p_id", latest.p2pId},
                           {"seen_by", std::move(seenBy)}});
    }
    Json agents = Json::array();
    Json dropped = Json::array();
    for (const auto& [name, agent] : m_agents) {
        agents.push_back({{"agent", name},
                          {"state", agent.state},
                          {"version", agent.version},
                          {"last_search", agent.lastSearch.empty() ? Json(nullptr) : Json(agent.lastSearch)},
                          {"cameras", perAgent[name]},
                          {"replies_dropped", agent.repliesDropped}});
        if (agent.repliesDropped)
            dropped.push_back(name);
    }
    return {{"site", m_site},
            {"cameras", std::move(cameras)},
            {"agents", std::move(agents)},
            {"findings",
             {{"seen_by_several_agents", std::move(several)},
              {"outside_subnet", std::move(outside)},
              {"replies_dropped", std::move(dropped)}}},
            {"skipped",
             {{"malformed", m_skipped.malformed},
              {"oversized", m_skipped.oversized},
              {"odd_topics", m_skipped.oddTopics},
              {"over_cap", m_skipped.overCap}}}};
}

std::string SiteView::Text() const {
    const Json report = Report();
    std::vector<std::vector<std::string>> cameraRows{
        {"CAMERA", "DEVICE", "NAME", "ADDRESS", "AGENT", "INTERFACE", "LAST-SEEN"}};
    for (const Json& camera : report["cameras"])
        for (const Json& seen : camera["seen_by"])
            cameraRows.push_back({camera["id"], camera["label"], camera["name"], camera["ip"], seen["agent"],
                                  seen["interface"], seen["last_seen"]});
    std::vector<std::vector<std::string>> agentRows{{"AGENT", "STATE", "VERSION", "LAST-SEARCH", "CAMERAS"}};
    for (const Json& agent : report["agents"])
        agentRows.push_back({agent["agent"], agent["state"], agent["version"],
                             agent["last_search"].is_null() ? "-" : agent["last_search"].get<std::string>(),
                             std::to_string(agent["cameras"].get<std::size_t>())});
    std::string text = "Site " + host::ShownText(m_site) + ": " + std::to_string(report["cameras"].size()) +
                       " camera(s), " + std::to_string(report["agents"].size()) + " agent(s)\n\n" +
                       FormatTable(cameraRows) + "\n" + FormatTable(agentRows);
    const Json& findings = report["findings"];
    for (const Json& id : findings["seen_by_several_agents"])
        text += "Seen by several agents (one camera in two broadcast domains): " +
                host::ShownText(id.get<std::string>()) + "\n";
    for (const Json& c : findings["outside_subnet"])
        text += "Outside its segment's subnets: " + host::ShownText(c["id"].get<std::string>()) + " at " +
                host::ShownText(c["ip"].get<std::string>()) + ", seen by " +
                host::ShownText(c["agent"].get<std::string>()) + " (tavlin-scan match there moves it)\n";
    for (const Json& agent : findings["replies_dropped"])
        text += "Replies dropped by a reverse-path filter or firewall at agent " +
                host::ShownText(agent.get<std::string>()) + " (tavlin-scan explain there)\n";
    const Json& skipped = report["skipped"];
    const std::size_t total =
        skipped["malformed"].get<std::size_t>() + skipped["oversized"].get<std::size_t>() +
        skipped["odd_topics"].get<std::size_t>() + skipped["over_cap"].get<std::size_t>();
    if (total > 0)
        text += "Skipped messages: " + skipped.dump() + "\n";
    return text;
}

std::string SiteView::Csv() const {
    std::string text = CsvRecord({"camera", "protocol", "label", "name", "ip", "p2p_id", "agent", "interface",
                                  "interface_address", "subnet_match", "last_seen"});
    // The report outlives the loop: a range over a member of a temporary would read freed memory.
    const Json report = Report();
    for (const Json& camera : report["cameras"]) {
        const auto cell = [&camera](const char* key) {
            return CsvTextCell(host::ShownText(camera[key].get<std::string>()));
        };
        for (const Json& seen : camera["seen_by"]) {
            const auto seenCell = [&seen](const char* key) {
                return CsvTextCell(host::ShownText(seen[key].get<std::string>()));
            };
            text += CsvRecord({cell("id"), cell("protocol"), cell("label"), cell("name"), cell("ip"),
                               cell("p2p_id"), seenCell("agent"), seenCell("interface"),
                               seenCell("interface_address"),
                               seen["subnet_match"].get<bool>() ? "true" : "false", seenCell("last_seen")});
        }
    }
    return text;
}

} // namespace scan
