/*
 * Builds one site's picture of cameras and agents from the MQTT messages published under
 * tavlin/SITE, and reports it whole or as a stream of changes. Take accepts topics
 * tavlin/SITE/AGENT/status and tavlin/SITE/AGENT/cameras/ID; an empty payload clears what that
 * topic held. Cameras map an id to one sighting per agent, and agents map a name to the last
 * status. TakeCamera and TakeStatus note each touched camera and agent, with its state before, so
 * Events can tell what appeared, changed, went offline or disappeared since the last call.
 * BeginResync and EndResync bracket a reconnect, and caps on counts and sizes bound memory, with
 * every dropped message counted in m_skipped.
 */
#include "scan/SiteView.h"

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <set>

#include "platform/host/ShownText.h"
#include "scan/CsvText.h"
#include "scan/JsonOutput.h"
#include "scan/TextTable.h"
#include "scan/TopicLevel.h"

namespace scan {
namespace {

using Json = nlohmann::ordered_json;

constexpr std::string_view kRoot = "tavlin";
constexpr std::string_view kStatus = "status";
constexpr std::string_view kCameras = "cameras";

// Splits at '/', stopping after six levels, since no accepted topic has more. For example
// "tavlin/s/a/cameras/x/y" yields six levels and is rejected by Take. "tavlin/s/a/status/" yields
// five, the last one empty.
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

// A missing or non-string member gives an empty string. A longer string is cut to kMaxTextBytes
// bytes, so one payload cannot make the view hold unbounded text.
std::string Field(const Json& object, const char* key) {
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string())
        return {};
    const auto& text = it->get_ref<const std::string&>();
    return text.substr(0, SiteView::kMaxTextBytes);
}

// Any value that is not a JSON boolean, or a missing member, gives otherwise.
bool Flag(const Json& object, const char* key, bool otherwise) {
    const auto it = object.find(key);
    return it != object.end() && it->is_boolean() ? it->get<bool>() : otherwise;
}

// Replies dropped before any socket saw them: the agent's warning, or an interface where replies
// from outside do not arrive and no packet socket receives beside the filters.
bool RepliesDropped(const Json& status) {
    // Any string warning counts, whatever its text.
    const auto warning = status.find("warning");
    if (warning != status.end() && warning->is_string())
        return true;
    const auto paths = status.find("reverse_path");
    if (paths == status.end() || !paths->is_array())
        return false;
    // A reverse_path row counts only when outside_replies_arrive is explicitly false and
    // packet_sockets is not true; a row lacking outside_replies_arrive never counts.
    return std::any_of(paths->begin(), paths->end(), [](const Json& row) {
        return row.is_object() && !Flag(row, "outside_replies_arrive", true) &&
               !Flag(row, "packet_sockets", false);
    });
}

} // namespace

namespace {

constexpr std::string_view kOnline = "online";
constexpr std::string_view kOffline = "offline";

// Empty becomes null, which Text shows as "-".
Json TextOrNull(const std::string& text) {
    return text.empty() ? Json(nullptr) : Json(text);
}

// A JSON text dumped with an indent, its lines after the first moved right by prefix: a value
// dumped alone reads as it would inside a document dumped whole.
std::string Indented(const std::string& text, const std::string& prefix) {
    // With prefix "  ", "{\n  \"a\": 1\n}" becomes "{\n    \"a\": 1\n  }".
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        out += c;
        if (c == '\n')
            out += prefix;
    }
    return out;
}

} // namespace

SiteView::SiteView(std::string site) : m_site(std::move(site)) {}

// lastSearch and cameraTopics are left out, so a fresh search or a new count alone raises no
// event.
bool SiteView::Agent::SameFacts(const Agent& other) const {
    return state == other.state && version == other.version && since == other.since &&
           repliesDropped == other.repliesDropped;
}

void SiteView::Take(std::string_view topic, std::string_view payload, std::string_view now) {
    const std::vector<std::string_view> levels = Levels(topic);
    // Status topics have exactly four levels and camera topics exactly five; the size is tested
    // before the indices are used.
    const bool status = levels.size() == 4 && levels[3] == kStatus;
    const bool camera = levels.size() == 5 && levels[3] == kCameras;
    if ((!status && !camera) || levels[0] != kRoot || levels[1] != m_site || levels[2].empty() ||
        levels[2].size() > kMaxTopicLevelBytes ||
        (camera && (levels[4].empty() || levels[4].size() > kMaxTopicLevelBytes))) {
        // Includes a topic of another site, an empty or over-long agent or camera level, and a
        // wrong level name.
        ++m_skipped.oddTopics;
        return;
    }
    // Oversized payloads are dropped before any parsing.
    if (payload.size() > kMaxPayloadBytes) {
        ++m_skipped.oversized;
        return;
    }
    const std::string agent(levels[2]);
    if (camera)
        TakeCamera(agent, std::string(levels[4]), payload);
    else
        TakeStatus(agent, payload, now);
}

// try_emplace keeps the first record made since the last Events, so existed reflects the state
// before that whole batch. A camera that appears and then changes before Events is still told as
// appeared.
void SiteView::TouchCamera(const std::string& id, bool existed) {
    m_touchedCameras.try_emplace(id, CameraTouch{existed, {}});
}

void SiteView::TakeCamera(const std::string& agent, const std::string& id, std::string_view payload) {
    // Any message for this camera and agent, even a clear, confirms the pair during a resync.
    m_unconfirmedCameras.erase({id, agent});
    const auto known = m_cameras.find(id);
    const bool held = known != m_cameras.end() && known->second.count(agent) != 0;
    // An empty payload is a cleared retained message; clearing a sighting this view never held
    // changes nothing.
    if (payload.empty()) {
        if (!held)
            return;
        TouchCamera(id, true);
        // m_cameraMessages counts camera and agent pairs, not distinct cameras.
        --m_cameraMessages;
        // Other agents still see it: only this agent's sighting goes, and the camera is told as
        // changed.
        if (known->second.size() > 1) {
            known->second.erase(agent);
            return;
        }
        // Gone from the site: a watcher is told what it was; one that never heard of it, nothing.
        auto touch = m_touchedCameras.find(id);
        // TouchCamera just ran, so touch is found. Existed false means it came and went within one
        // batch, so no event is told.
        if (touch->second.existed)
            touch->second.gone = CameraObject(id, known->second);
        else
            m_touchedCameras.erase(touch);
        m_cameras.erase(known);
        return;
    }
    // Parsing without exceptions turns bad JSON into a discarded value, which is not an object.
    const Json message = Json::parse(payload, nullptr, false);
    if (!message.is_object()) {
        ++m_skipped.malformed;
        return;
    }
    // The cap only refuses new pairs, while updates to pairs already held always pass.
    if (!held && m_cameraMessages >= kMaxCameras) {
        ++m_skipped.overCap;
        return;
    }
    // subnet_match defaults to true, so a sighting without it never shows up as outside the
    // subnet.
    Sighting sighting{Field(message, "protocol"),  Field(message, "name"),
                      Field(message, "ip"),        Field(message, "mask"),
                      Field(message, "p2p_id"),    Field(message, "label"),
                      Field(message, "interface"), Field(message, "interface_address"),
                      Field(message, "last_seen"), Flag(message, "subnet_match", true)};
    if (held) {
        Sighting& kept = known->second.find(agent)->second;
        // An identical republish, as after a reconnect, touches nothing.
        if (kept == sighting)
            return;
        TouchCamera(id, true);
        kept = std::move(sighting);
        return;
    }
    // A new agent's sighting of a camera other agents already see is told as changed, not
    // appeared.
    TouchCamera(id, known != m_cameras.end());
    ++m_cameraMessages;
    m_cameras[id].emplace(agent, std::move(sighting));
}

void SiteView::TakeStatus(const std::string& name, std::string_view payload, std::string_view now) {
    m_unconfirmedAgents.erase(name);
    const auto known = m_agents.find(name);
    if (payload.empty()) {
        if (known != m_agents.end()) {
            // Keeps the agent's last facts so Events can tell it as disappeared. If the agent was
            // first added in this same batch, the stored nullopt stays and nothing is told.
            m_touchedAgents.try_emplace(name, known->second);
            m_agents.erase(known);
        }
        return;
    }
    const Json status = Json::parse(payload, nullptr, false);
    if (!status.is_object()) {
        ++m_skipped.malformed;
        return;
    }
    // Like the camera cap, this only refuses agents not yet known.
    if (known == m_agents.end() && m_agents.size() >= kMaxAgents) {
        ++m_skipped.overCap;
        return;
    }
    std::string state = Field(status, "state");
    // An online status carries its start in online_since and any other state in since.
    const char* sinceKey = state == kOnline ? "online_since" : "since";
    Agent agent{std::move(state), Field(status, "version"), Field(status, sinceKey),
                Field(status, "last_search"), RepliesDropped(status)};
    const auto topics = status.find("camera_topics");
    // Only an unsigned number is taken, clamped to twice kMaxCameras; otherwise cameraTopics keeps
    // the Agent's initial value.
    if (topics != status.end() && topics->is_number_unsigned())
        agent.cameraTopics =
            static_cast<long long>(std::min<std::uint64_t>(topics->get<std::uint64_t>(), kMaxCameras * 2));
    if (known != m_agents.end()) {
        const Agent& before = known->second;
        // The last will is written when the agent connects, so it carries no time: the time a state
        // began stays as long as the state does, and an agent this view saw online went offline now.
        if (agent.since.empty() && before.state == agent.state)
            agent.since = before.since;
        else if (agent.since.empty() && before.state == kOnline && agent.state == kOffline)
            agent.since = std::string(now.substr(0, kMaxTextBytes));
        if (agent.lastSearch.empty())
            agent.lastSearch = before.lastSearch;
        // before is stored only on the first change in a batch, so Events compares against the
        // state at the start of the batch.
        if (!before.SameFacts(agent))
            m_touchedAgents.try_emplace(name, before);
        known->second = std::move(agent);
        return;
    }
    // nullopt as the earlier state marks the agent as new for Events.
    m_touchedAgents.try_emplace(name, std::nullopt);
    m_agents.emplace(name, std::move(agent));
}

// Expects at least one sighting. lastSeen strings are compared as text, and on a tie max_element
// keeps the first agent in name order.
Json SiteView::CameraObject(const std::string& id, const Sightings& sightings) const {
    // The camera's own fields from the agent that saw it last.
    const Sighting& latest =
        std::max_element(sightings.begin(), sightings.end(), [](const auto& a, const auto& b) {
            return a.second.lastSeen < b.second.lastSeen;
        })->second;
    Json seenBy = Json::array();
    for (const auto& [agent, s] : sightings)
        seenBy.push_back({{"agent", agent},
                          {"interface", s.interfaceName},
                          {"interface_address", s.interfaceAddress},
                          {"subnet_match", s.subnetMatch},
                          {"last_seen", s.lastSeen}});
    return {{"id", id},
            {"protocol", latest.protocol},
            {"label", latest.label},
            {"name", latest.name},
            {"ip", latest.ip},
            {"p2p_id", latest.p2pId},
            {"seen_by", std::move(seenBy)}};
}

// Per agent: how many cameras it is holding and the greatest lastSeen text among them.
std::map<std::string, SiteView::AgentTally> SiteView::Tallies() const {
    std::map<std::string, AgentTally> tallies;
    for (const auto& [id, sightings] : m_cameras)
        for (const auto& [agent, s] : sightings) {
            AgentTally& tally = tallies[agent];
            ++tally.cameras;
            tally.newest = std::max(tally.newest, s.lastSeen);
        }
    return tallies;
}

Json SiteView::AgentObject(const std::string& name, const Agent& agent, std::size_t cameras,
                           const std::string& newest) const {
    // Last seen: its last search, or, where the last will hides it, the newest camera it told of.
    return {{"agent", name},
            {"state", agent.state},
            {"since", TextOrNull(agent.since)},
            {"last_seen", TextOrNull(std::max(agent.lastSearch, newest))},
            {"version", agent.version},
            {"last_search", TextOrNull(agent.lastSearch)},
            {"cameras", cameras},
            {"camera_topics", agent.cameraTopics < 0 ? Json(nullptr) : Json(agent.cameraTopics)},
            {"replies_dropped", agent.repliesDropped}};
}

Json SiteView::SkippedObject() const {
    return {{"malformed", m_skipped.malformed},
            {"oversized", m_skipped.oversized},
            {"odd_topics", m_skipped.oddTopics},
            {"over_cap", m_skipped.overCap}};
}

Json SiteView::Findings() const {
    Json several = Json::array();
    Json outside = Json::array();
    // Lists cameras held by more than one agent and every sighting whose subnet_match is false.
    for (const auto& [id, sightings] : m_cameras) {
        if (sightings.size() > 1)
            several.push_back(id);
        for (const auto& [agent, s] : sightings)
            if (!s.subnetMatch)
                outside.push_back({{"id", id},
                                   {"ip", s.ip},
                                   {"mask", s.mask},
                                   {"agent", agent},
                                   {"interface", s.interfaceName}});
    }
    Json dropped = Json::array();
    Json incomplete = Json::array();
    const auto tallies = Tallies();
    for (const auto& [name, agent] : m_agents) {
        if (agent.repliesDropped)
            dropped.push_back(name);
        const auto tally = tallies.find(name);
        const std::size_t received = tally == tallies.end() ? 0 : tally->second.cameras;
        // Beyond the cap the count of skipped messages tells why fewer are here.
        if (m_skipped.overCap == 0 && agent.cameraTopics > static_cast<long long>(received))
            incomplete.push_back(
                {{"agent", name}, {"camera_topics", agent.cameraTopics}, {"received", received}});
    }
    return {{"seen_by_several_agents", std::move(several)},
            {"outside_subnet", std::move(outside)},
            {"replies_dropped", std::move(dropped)},
            {"incomplete", std::move(incomplete)}};
}

Json SiteView::Agents() const {
    const auto tallies = Tallies();
    Json agents = Json::array();
    for (const auto& [name, agent] : m_agents) {
        const auto tally = tallies.find(name);
        agents.push_back(tally == tallies.end()
                             ? AgentObject(name, agent, 0, {})
                             : AgentObject(name, agent, tally->second.cameras, tally->second.newest));
    }
    return agents;
}

// Holds the whole report in memory at once; WriteJson writes the same text in pieces.
nlohmann::ordered_json SiteView::Report() const {
    Json cameras = Json::array();
    for (const auto& [id, sightings] : m_cameras)
        cameras.push_back(CameraObject(id, sightings));
    return {{"site", m_site},
            {"cameras", std::move(cameras)},
            {"agents", Agents()},
            {"findings", Findings()},
            {"skipped", SkippedObject()}};
}

void SiteView::WriteJson(std::ostream& out, int indent) const {
    // The same text as JsonDump(Report(), indent), with one camera's objects in memory at a time.
    const std::string pad(static_cast<std::size_t>(std::max(indent, 0)), ' ');
    const std::string newline = indent >= 0 ? "\n" : "";
    const std::string colon = indent >= 0 ? ": " : ":";
    const auto member = [&](const char* key, const Json& value, bool last) {
        out << newline << pad << JsonDump(key) << colon << Indented(JsonDump(value, indent), pad)
            << (last ? "" : ",");
    };
    out << "{";
    member("site", m_site, false);
    out << newline << pad << "\"cameras\"" << colon << "[";
    bool first = true;
    // Each camera object is built, written and dropped in turn; with indent 2 it sits four spaces
    // in, its inner lines shifted by the same four.
    for (const auto& [id, sightings] : m_cameras) {
        out << (first ? "" : ",") << newline << pad << pad
            << Indented(JsonDump(CameraObject(id, sightings), indent), pad + pad);
        first = false;
    }
    // An empty camera list prints as "[]".
    out << (first ? "" : newline + pad) << "],";
    member("agents", Agents(), false);
    member("findings", Findings(), false);
    member("skipped", SkippedObject(), true);
    out << newline << "}";
}

std::string SiteView::Text() const {
    std::vector<std::vector<std::string>> cameraRows{
        {"CAMERA", "DEVICE", "NAME", "ADDRESS", "AGENT", "INTERFACE", "LAST-SEEN"}};
    for (const auto& [id, sightings] : m_cameras) {
        const Json camera = CameraObject(id, sightings);
        for (const auto& [agent, s] : sightings)
            cameraRows.push_back(
                {id, camera["label"], camera["name"], camera["ip"], agent, s.interfaceName, s.lastSeen});
    }
    const Json agents = Agents();
    std::vector<std::vector<std::string>> agentRows{
        {"AGENT", "STATE", "SINCE", "LAST-SEEN", "VERSION", "CAMERAS"}};
    const auto orDash = [](const Json& text) {
        return text.is_null() ? std::string("-") : text.get<std::string>();
    };
    for (const Json& agent : agents)
        agentRows.push_back({agent["agent"], agent["state"], orDash(agent["since"]),
                             orDash(agent["last_seen"]), agent["version"],
                             std::to_string(agent["cameras"].get<std::size_t>())});
    std::string text = "Site " + host::ShownText(m_site) + ": " + std::to_string(m_cameras.size()) +
                       " camera(s), " + std::to_string(m_agents.size()) + " agent(s)\n\n" +
                       FormatTable(cameraRows) + "\n" + FormatTable(agentRows);
    // Frees the camera rows before the findings are built.
    cameraRows = {};
    const Json findings = Findings();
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
    for (const Json& agent : findings["incomplete"])
        text += "Incomplete: " + std::to_string(agent["received"].get<std::size_t>()) + " of the " +
                std::to_string(agent["camera_topics"].get<long long>()) + " camera messages agent " +
                host::ShownText(agent["agent"].get<std::string>()) +
                " keeps arrived (a broker drops what a subscriber's queue cannot hold: raise mosquitto's "
                "max_queued_messages, or a longer --wait)\n";
    // The skipped line appears only when some count is not zero.
    if (!(m_skipped == Skipped{}))
        text += "Skipped messages: " + SkippedObject().dump() + "\n";
    return text;
}

std::string SiteView::Csv() const {
    // Fourteen columns, one row per sighting, with the holding agent's state, since and last-seen
    // at the end.
    std::string text = CsvRecord({"camera", "protocol", "label", "name", "ip", "p2p_id", "agent", "interface",
                                  "interface_address", "subnet_match", "last_seen", "agent_state",
                                  "agent_since", "agent_last_seen"});
    const auto cell = [](const Json& text) {
        // Null becomes an empty cell; text goes through ShownText before CSV quoting.
        return text.is_null() ? std::string() : CsvTextCell(host::ShownText(text.get<std::string>()));
    };
    std::map<std::string, Json> agents;
    for (Json& agent : Agents())
        agents.emplace(agent["agent"].get<std::string>(), std::move(agent));
    const auto agentCells = [&](const std::string& name) -> std::vector<std::string> {
        const auto agent = agents.find(name);
        if (agent == agents.end())
            return {"", "", ""};
        return {cell(agent->second["state"]), cell(agent->second["since"]), cell(agent->second["last_seen"])};
    };
    std::set<std::string> withCameras;
    for (const auto& [id, sightings] : m_cameras) {
        const Json camera = CameraObject(id, sightings);
        for (const auto& [agent, s] : sightings) {
            withCameras.insert(agent);
            std::vector<std::string> row{cell(id),
                                         cell(camera["protocol"]),
                                         cell(camera["label"]),
                                         cell(camera["name"]),
                                         cell(camera["ip"]),
                                         cell(camera["p2p_id"]),
                                         cell(agent),
                                         cell(s.interfaceName),
                                         cell(s.interfaceAddress),
                                         s.subnetMatch ? "true" : "false",
                                         cell(s.lastSeen)};
            const auto more = agentCells(agent);
            row.insert(row.end(), more.begin(), more.end());
            text += CsvRecord(row);
        }
    }
    // Agents holding no camera still get a row: six empty camera cells, the name, four empty
    // sighting cells and the three agent cells.
    for (const auto& [name, agent] : agents) {
        if (withCameras.count(name) != 0)
            continue;
        std::vector<std::string> row(6, "");
        row.insert(row.end(), {cell(name), "", "", "", ""});
        const auto more = agentCells(name);
        row.insert(row.end(), more.begin(), more.end());
        text += CsvRecord(row);
    }
    return text;
}

// Drains the touched sets, so each change is told once; the caller takes the view's lock around
// this.
std::vector<nlohmann::ordered_json> SiteView::Events() {
    std::vector<Json> events;
    for (auto& [id, touch] : m_touchedCameras) {
        const auto now = m_cameras.find(id);
        // A camera still held is appeared or changed, and a gone one that existed before the batch
        // is disappeared; its JSON was saved at removal, since the sightings no longer exist.
        if (now != m_cameras.end())
            events.push_back({{"event", touch.existed ? "changed" : "appeared"},
                              {"camera", CameraObject(id, now->second)}});
        else if (touch.existed)
            events.push_back({{"event", "disappeared"}, {"camera", std::move(touch.gone)}});
    }
    m_touchedCameras.clear();
    if (!m_touchedAgents.empty()) {
        const auto tallies = Tallies();
        const auto object = [&](const std::string& name, const Agent& agent) {
            const auto tally = tallies.find(name);
            return tally == tallies.end()
                       ? AgentObject(name, agent, 0, {})
                       : AgentObject(name, agent, tally->second.cameras, tally->second.newest);
        };
        for (const auto& [name, before] : m_touchedAgents) {
            const auto now = m_agents.find(name);
            if (now == m_agents.end()) {
                if (before)
                    events.push_back({{"event", "disappeared"}, {"agent", object(name, *before)}});
                continue;
            }
            // Touched but back to the same facts, such as a clear and an identical republish in
            // one batch, tells nothing.
            if (before && before->SameFacts(now->second))
                continue;
            // Offline is told only on the move into offline; any other difference is changed.
            const char* event = !before                                                      ? "appeared"
                                : now->second.state == kOffline && before->state != kOffline ? "offline"
                                                                                             : "changed";
            events.push_back({{"event", event}, {"agent", object(name, now->second)}});
        }
        m_touchedAgents.clear();
    }
    // Told only when some count moved since the last skipped event.
    if (!(m_skipped == m_skippedTold)) {
        events.push_back({{"event", "skipped"}, {"skipped", SkippedObject()}});
        m_skippedTold = m_skipped;
    }
    return events;
}

// Marks every camera pair and agent unconfirmed; each message Take receives afterwards removes its
// own entry.
void SiteView::BeginResync() {
    m_unconfirmedCameras.clear();
    for (const auto& [id, sightings] : m_cameras)
        for (const auto& [agent, sighting] : sightings)
            m_unconfirmedCameras.emplace(id, agent);
    m_unconfirmedAgents.clear();
    for (const auto& [name, agent] : m_agents)
        m_unconfirmedAgents.insert(name);
}

void SiteView::EndResync() {
    // An agent whose status did not come again is not on this broker now (one restarted without
    // persistence): it publishes its whole state when it connects, so it and its cameras stay as
    // they were meanwhile, rather than disappearing and appearing again.
    const auto agents = std::exchange(m_unconfirmedAgents, {});
    const auto cameras = std::exchange(m_unconfirmedCameras, {});
    // A camera whose agent did send its status again, but whose own retained message did not come,
    // is cleared as if an empty payload had arrived, and so is told as changed or disappeared.
    for (const auto& [id, agent] : cameras)
        if (agents.count(agent) == 0)
            TakeCamera(agent, id, {});
}

} // namespace scan
