#include "scan/SiteCommand.h"

#include <chrono>
#include <mutex>
#include <ostream>
#include <thread>

#include <unistd.h>

#include "platform/host/ShownText.h"
#include "scan/ExitStatus.h"
#include "scan/JsonOutput.h"
#include "scan/MqttClient.h"
#include "scan/SiteView.h"
#include "scan/TopicLevel.h"

namespace scan {
namespace {

using namespace std::chrono_literals;

constexpr int kKeepAliveSeconds = 30;
constexpr auto kConnectWait = 5s;
constexpr auto kPollStep = 50ms;
constexpr int kJsonIndent = 2;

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
        view.Take(topic, payload);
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
    client.Subscribe("tavlin/" + options.site + "/#");
    std::this_thread::sleep_for(
        std::chrono::milliseconds(static_cast<long long>(options.waitSeconds * 1000)));
    client.Disconnect();

    const std::lock_guard lock(viewLock);
    if (options.json)
        out << JsonDump(view.Report(), kJsonIndent) << "\n";
    else if (options.csv)
        out << view.Csv();
    else
        out << view.Text();
    out.flush();
    return kExitOk;
}

} // namespace scan
