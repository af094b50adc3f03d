/*
 * Runs the agent mode, which repeats a camera search on a fixed period and publishes the results
 * over MQTT as retained messages under the agent topic. RunAgent checks options, starts discovery
 * and connects with an offline will. Each search then updates a CameraLedger, and Publisher sends
 * only that ledger's announced and withdrawn cameras. The follow lambda watches the connection and
 * republishes the whole state, including cleared cameras, on each new connection. A stop signal
 * ends with an explicit offline status, and a refused login ends with its own exit status.
 */
#include "scan/AgentCommand.h"

#include <array>
#include <ctime>
#include <map>
#include <ostream>
#include <set>
#include <thread>

#include <unistd.h>

#include "platform/host/ShownText.h"
#include "scan/CameraFields.h"
#include "scan/CameraLedger.h"
#include "scan/Discovery.h"
#include "scan/ExitStatus.h"
#include "scan/ExplainCommand.h"
#include "scan/HomeAssistant.h"
#include "scan/JsonOutput.h"
#include "scan/MqttClient.h"
#include "scan/StopSignal.h"
#include "scan/TopicLevel.h"

namespace scan {
namespace {

using namespace std::chrono_literals;
using Json = nlohmann::ordered_json;

constexpr int kMaxMisses = 1000;
constexpr double kMaxEverySeconds = 86400.0;
// The broker publishes the will 1.5 keep-alive periods after the agent went silent.
constexpr int kKeepAliveSeconds = 30;
constexpr auto kFirstConnectWait = 2s;
constexpr auto kPollStep = 100ms;
constexpr std::size_t kHostNameBytes = 256;
// Withdrawn cameras remembered for clearing again after a reconnect; beyond this many, some are
// forgotten (a broker that kept their messages keeps them).
constexpr std::size_t kMaxCleared = 65536;

std::string HostName() {
    std::array<char, kHostNameBytes> name{};
    // Reads at most size - 1 bytes into a zeroed buffer, so the last byte stays NUL even if the
    // name is truncated; a failure gives an empty name.
    if (::gethostname(name.data(), name.size() - 1) != 0)
        return {};
    return name.data();
}

// Checks, in this order, the search options, site and name as topic levels, each level of the Home
// Assistant prefix, and that --every is at least --wait. The first problem found is written to
// err.
bool CheckAgentOptions(const AgentOptions& options, const std::string& agent, std::ostream& err) {
    if (!CheckSearchOptions(options.search, err))
        return false;
    for (const auto& [option, value] : {std::pair{"--site", options.site}, std::pair{"--name", agent}}) {
        if (const auto problem = TopicLevelProblem(value)) {
            err << "tavlin-scan: " << option << ": \"" << host::ShownText(value) << "\" " << *problem << "\n";
            return false;
        }
    }
    // Splits the prefix at each '/': "homeassistant/x" is checked as "homeassistant" then "x". A
    // trailing slash adds no level, but an empty level before or between slashes is passed to
    // TopicLevelProblem as it is.
    for (std::string_view rest = options.homeAssistantPrefix; !rest.empty();) {
        const std::string level(rest.substr(0, rest.find('/')));
        rest.remove_prefix(std::min(rest.size(), level.size() + 1));
        if (const auto problem = TopicLevelProblem(level)) {
            err << "tavlin-scan: --homeassistant: \"" << host::ShownText(options.homeAssistantPrefix)
                << "\" has a level that " << *problem << "\n";
            return false;
        }
    }
    if (options.everySeconds < options.search.waitSeconds) {
        err << "tavlin-scan: --every must be at least --wait\n";
        return false;
    }
    return true;
}

// The slots' interfaces and addresses, each pair once.
Json Interfaces(const Json& slots) {
    Json interfaces = Json::array();
    std::set<std::pair<std::string, std::string>> seen;
    for (const Json& slot : slots) {
        auto pair = std::pair{slot["interface"].get<std::string>(), slot["address"].get<std::string>()};
        if (seen.insert(pair).second)
            interfaces.push_back({{"interface", pair.first}, {"address", pair.second}});
    }
    return interfaces;
}

// What the agent publishes, and to which topics.
class Publisher {
  public:
    // homeAssistant: the discovery prefix, "" for none.
    Publisher(MqttClient& client, std::string agent, std::string topic, std::string homeAssistant)
        : m_client(client), m_agent(std::move(agent)), m_topic(std::move(topic)),
          m_homeAssistant(std::move(homeAssistant)) {}

    // Appends /cameras/ and the identity, made into a single topic level by TopicLevel, to the
    // agent topic.
    std::string CameraTopic(const std::string& identity) const {
        return m_topic + "/cameras/" + TopicLevel(identity);
    }
    void Status(const Json& status) { m_client.Publish(m_topic + "/status", JsonDump(status), true); }
    // Publishes the retained camera message first. When a discovery prefix is set, it then
    // publishes a retained Home Assistant sensor config that points at that camera topic.
    void Camera(const CameraLedger& ledger, const std::string& identity) {
        const Json message = ledger.Message(identity);
        m_client.Publish(CameraTopic(identity), JsonDump(message), true);
        if (!m_homeAssistant.empty()) {
            const HomeAssistantSensor sensor = HomeAssistantCamera(m_homeAssistant, m_agent, m_topic,
                                                                   identity, CameraTopic(identity), message);
            m_client.Publish(sensor.topic, JsonDump(sensor.config), true);
        }
    }
    // An empty retained message deletes the retained camera (and its Home Assistant entity).
    void Clear(const std::string& identity) {
        m_client.Publish(CameraTopic(identity), "", true);
        if (!m_homeAssistant.empty())
            m_client.Publish(HomeAssistantTopic(m_homeAssistant, m_agent, identity), "", true);
    }

  private:
    MqttClient& m_client;
    std::string m_agent;
    std::string m_topic;
    std::string m_homeAssistant;
};

} // namespace

// Formats in UTC to whole seconds with a Z suffix, dropping any fraction; the 20 characters fit
// the 32-byte buffer.
std::string Rfc3339(std::chrono::system_clock::time_point time) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(time);
    std::tm utc{};
    ::gmtime_r(&seconds, &utc);
    std::array<char, 32> text{};
    std::strftime(text.data(), text.size(), "%Y-%m-%dT%H:%M:%SZ", &utc);
    return text.data();
}

std::string AgentTopic(const std::string& site, const std::string& agent) {
    return "tavlin/" + site + "/" + agent;
}

int RunAgent(const AgentOptions& options, std::istream& in, std::ostream& err) {
    // An empty --name falls back to the host name, which CheckAgentOptions then checks as a topic
    // level like any given name.
    const std::string agent = options.name.empty() ? HostName() : options.name;
    // The ranges are checked first: --misses from 1 to 1000, and --every above 0 and at most one
    // day, which keeps the millisecond conversion below within range.
    if (options.misses < 1 || options.misses > kMaxMisses || options.everySeconds <= 0 ||
        options.everySeconds > kMaxEverySeconds) {
        err << "tavlin-scan: --misses must be 1.." << kMaxMisses << " and --every 0.." << kMaxEverySeconds
            << "\n";
        return kExitUsage;
    }
    BrokerOptions broker;
    if (!CheckAgentOptions(options, agent, err) || !ReadBrokerArguments(options.broker, in, broker, err))
        return kExitUsage;

    // Discovery starts before the broker is contacted, so a host with no usable interface exits
    // without ever connecting.
    Discovery discovery(DiscoveryFor(options.search));
    if (!StartDiscovery(discovery, options.search, err))
        return kExitNoInterface;

    const std::string topic = AgentTopic(options.site, agent);
    Json status{{"state", "online"},     {"version", TAVLIN_VERSION},     {"site", options.site},
                {"agent", agent},        {"every", options.everySeconds}, {"online_since", nullptr},
                {"last_search", nullptr}};
    // The will is fixed when the agent connects, so it carries no time: a site that saw the agent
    // online says since when it is offline, one that did not says when it was last seen.
    Json will{{"state", "offline"}, {"version", TAVLIN_VERSION}, {"site", options.site}, {"agent", agent}};
    // The client id joins site and agent. The will is the offline status on the agent's status
    // topic, with a 30 s keep-alive.
    MqttClient client(broker, "tavlin-" + options.site + "-" + agent, {topic + "/status", JsonDump(will)},
                      kKeepAliveSeconds);
    if (const std::string problem = client.Start(); !problem.empty()) {
        err << "tavlin-scan: agent: " << problem << "\n";
        return kExitUsage;
    }
    CatchStopSignals();
    Publisher publisher(client, agent, topic, options.homeAssistantPrefix);
    CameraLedger ledger(options.misses);
    std::set<std::string> cleared; // withdrawn cameras, cleared again on every new connection
    unsigned publishedConnection = 0;
    bool outageSaid = false;

    const auto publishAll = [&] {
        publisher.Status(status);
        for (const std::string& identity : cleared)
            publisher.Clear(identity);
        for (const std::string& identity : ledger.Identities())
            publisher.Camera(ledger, identity);
    };
    // Follows the connection: the whole state after each new one, the outage said once. False when
    // the broker refused the login.
    const auto follow = [&] {
        if (client.Refusal() != 0)
            return false;
        const unsigned connection = client.Connections();
        // A changed connection count while connected means a connection that has not yet had the
        // full state; online_since restarts at each one.
        if (client.Connected() && connection != publishedConnection) {
            publishedConnection = connection;
            if (outageSaid)
                err << "tavlin-scan: agent: broker " << BrokerText(broker) << " reached again\n";
            outageSaid = false;
            status["online_since"] = Rfc3339(std::chrono::system_clock::now());
            publishAll();
        } else if (!client.Connected() && !outageSaid) {
            err << "tavlin-scan: agent: broker " << BrokerText(broker)
                << " cannot be reached; searching goes on, connecting again within 1 to 60 s\n";
            outageSaid = true;
        }
        return true;
    };

    // Waits up to 2 s, in 100 ms steps, for the first connection so the first search's changes can
    // be sent directly. The wait stops early on connecting or on a refusal.
    for (auto waited = 0ms; waited < kFirstConnectWait && !client.Connected() && client.Refusal() == 0;
         waited += kPollStep)
        std::this_thread::sleep_for(kPollStep);

    // Seconds are truncated to milliseconds: --every 2.5 gives 2500 ms.
    const auto period = std::chrono::milliseconds(static_cast<long long>(options.everySeconds * 1000));
    const auto wait = std::chrono::milliseconds(static_cast<long long>(options.search.waitSeconds * 1000));
    while (!StopAsked()) {
        if (!follow())
            break;
        const auto start = std::chrono::steady_clock::now();
        discovery.Search(wait);
        // A search cut short by a stop saw only part of the cameras: none of them is withdrawn for it.
        if (StopAsked())
            break;
        // Keyed by identity, so cameras sharing an identity count once and emplace keeps the first
        // one found.
        std::map<std::string, Json> seen;
        for (const FoundCamera& camera : discovery.Cameras())
            seen.emplace(CameraIdentity(camera), CameraJson(camera));
        const CameraLedger::Changes changes = ledger.Update(seen, Rfc3339(std::chrono::system_clock::now()));
        const Json diagnosis = SlotDiagnosis(discovery);
        status["interfaces"] = Interfaces(diagnosis["slots"]);
        status["cameras"] = seen.size();
        // Missed cameras stay until withdrawn: a site compares this with the camera messages it got.
        status["camera_topics"] = ledger.Identities().size();
        status["last_search"] = Rfc3339(std::chrono::system_clock::now());
        // Diagnosis keys are copied in last, so any key they share with the fields set above
        // replaces that field.
        for (const auto& [key, value] : diagnosis.items())
            status[key] = value;
        // A camera that comes back is no longer cleared, and withdrawn ones join the set so that
        // each later connection clears them again.
        for (const std::string& identity : changes.announced)
            cleared.erase(identity);
        cleared.insert(changes.withdrawn.begin(), changes.withdrawn.end());
        // Beyond the limit, the identities that sort first in the set are dropped.
        while (cleared.size() > kMaxCleared)
            cleared.erase(cleared.begin());

        // Only a connection that already had its full state gets just the changes. A new
        // connection is left to follow, whose publishAll also covers these changes because the
        // ledger and the cleared set already hold them.
        if (client.Connected() && client.Connections() == publishedConnection) {
            publisher.Status(status);
            for (const std::string& identity : changes.withdrawn)
                publisher.Clear(identity);
            for (const std::string& identity : changes.announced)
                publisher.Camera(ledger, identity);
        }
        // Sleeps out the rest of the period, counted from the start of the search, checking the
        // connection every 100 ms; --every 60 with --wait 5 leaves about 55 s of polling.
        while (!StopAsked() && std::chrono::steady_clock::now() - start < period) {
            if (!follow())
                break;
            std::this_thread::sleep_for(kPollStep);
        }
        if (client.Refusal() != 0)
            break;
    }
    if (client.Refusal() != 0) {
        err << "tavlin-scan: agent: broker " << BrokerText(broker)
            << " refused the login: " << MqttClient::RefusalText(client.Refusal())
            << " (check --username and --password-file)\n";
        return kExitRefused;
    }
    // Stopped on purpose: the broker publishes no will after a clean disconnect, so say it here.
    if (client.Connected()) {
        Json stopped = will;
        stopped["since"] = Rfc3339(std::chrono::system_clock::now());
        stopped["last_search"] = status["last_search"];
        publisher.Status(stopped);
    }
    client.Disconnect();
    return kExitOk;
}

} // namespace scan
