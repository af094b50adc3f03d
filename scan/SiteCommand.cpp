#include "scan/SiteCommand.h"

#include <chrono>
#include <mutex>
#include <optional>
#include <ostream>
#include <thread>

#include <unistd.h>

#include "platform/host/ShownText.h"
#include "scan/AgentCommand.h"
#include "scan/ExitStatus.h"
#include "scan/JsonOutput.h"
#include "scan/MqttClient.h"
#include "scan/SiteView.h"
#include "scan/StopSignal.h"
#include "scan/TopicLevel.h"

namespace scan {
namespace {

using namespace std::chrono_literals;

constexpr int kKeepAliveSeconds = 30;
constexpr auto kConnectWait = 5s;
constexpr auto kPollStep = 50ms;
constexpr int kJsonIndent = 2;
// The whole retained state, however large: see MqttClient::Subscribe.
constexpr int kSubscribeQos = 0;
// How often --watch prints what changed: messages that arrive together come out together.
constexpr auto kWatchStep = 200ms;

// Until SIGINT or SIGTERM: subscribes again on every new connection (the broker forgets a clean
// session's subscriptions, and sends the retained state again, which changes nothing already told;
// what was cleared meanwhile does not come again and, after settle, is told as gone), says an outage
// once, and prints the view's events as they come.
void Watch(MqttClient& client, const std::string& pattern, const std::string& broker,
           std::chrono::milliseconds settle, SiteView& view, std::mutex& viewLock, std::ostream& out,
           std::ostream& err) {
    unsigned subscribed = client.Connections();
    bool outageSaid = false;
    std::optional<std::chrono::steady_clock::time_point> resyncEnd;
    while (!StopAsked()) {
        if (client.Connected() && client.Connections() != subscribed) {
            subscribed = client.Connections();
            {
                const std::lock_guard lock(viewLock);
                view.BeginResync();
            }
            client.Subscribe(pattern, kSubscribeQos);
            resyncEnd = std::chrono::steady_clock::now() + settle;
            err << "tavlin-scan: site: broker " << broker << " reached again\n";
            outageSaid = false;
        } else if (!client.Connected() && !outageSaid) {
            err << "tavlin-scan: site: broker " << broker
                << " cannot be reached; connecting again within 1 to 60 s\n";
            outageSaid = true;
        }
        std::vector<nlohmann::ordered_json> events;
        {
            const std::lock_guard lock(viewLock);
            if (resyncEnd && std::chrono::steady_clock::now() >= *resyncEnd) {
                // Cut off again meanwhile, the retained state did not all come: the next connection
                // begins anew.
                if (client.Connected() && client.Connections() == subscribed)
                    view.EndResync();
                resyncEnd.reset();
            }
            events = view.Events();
        }
        for (const auto& event : events)
            out << JsonDump(event) << "\n";
        out.flush();
        std::this_thread::sleep_for(kWatchStep);
    }
}

} // namespace

int RunSite(const SiteOptions& options, std::istream& in, std::ostream& out, std::ostream& err) {
    if (const auto problem = TopicLevelProblem(options.site)) {
        err << "tavlin-scan: --site: \"" << host::ShownText(options.site) << "\" " << *problem << "\n";
        return kExitUsage;
    }
    BrokerOptions broker;
    if (!ReadBrokerArguments(options.broker, in, broker, err))
        return kExitUsage;

    SiteView view(options.site);
    std::mutex viewLock; // the network thread takes messages in, this thread reads the view
    MqttClient client(broker, "tavlin-site-" + std::to_string(::getpid()), {}, kKeepAliveSeconds);
    client.OnMessage([&](std::string_view topic, std::string_view payload) {
        const std::lock_guard lock(viewLock);
        view.Take(topic, payload, Rfc3339(std::chrono::system_clock::now()));
    });
    if (const std::string problem = client.Start(); !problem.empty()) {
        err << "tavlin-scan: site: " << problem << "\n";
        return kExitUsage;
    }
    for (auto waited = 0ms; waited < kConnectWait && !client.Connected() && client.Refusal() == 0;
         waited += kPollStep)
        std::this_thread::sleep_for(kPollStep);
    if (client.Refusal() != 0) {
        err << "tavlin-scan: site: broker " << BrokerText(broker)
            << " refused the login: " << MqttClient::RefusalText(client.Refusal())
            << " (check --username and --password-file)\n";
        return kExitRefused;
    }
    if (!client.Connected()) {
        err << "tavlin-scan: site: broker " << BrokerText(broker) << " cannot be reached\n";
        return kExitNoBroker;
    }
    const std::string pattern = "tavlin/" + options.site + "/#";
    if (options.watch) {
        CatchStopSignals();
        client.Subscribe(pattern, kSubscribeQos);
        Watch(client, pattern, BrokerText(broker),
              std::chrono::milliseconds(static_cast<long long>(options.waitSeconds * 1000)), view, viewLock,
              out, err);
        client.Disconnect();
        return kExitOk;
    }
    client.Subscribe(pattern, kSubscribeQos);
    std::this_thread::sleep_for(
        std::chrono::milliseconds(static_cast<long long>(options.waitSeconds * 1000)));
    client.Disconnect();

    const std::lock_guard lock(viewLock);
    if (options.json) {
        view.WriteJson(out, kJsonIndent);
        out << "\n";
    } else if (options.csv)
        out << view.Csv();
    else
        out << view.Text();
    out.flush();
    return kExitOk;
}

} // namespace scan
