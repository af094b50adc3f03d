#include "scan/WatchCommand.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <map>
#include <ostream>
#include <string>

#include "scan/CameraFields.h"
#include "scan/Discovery.h"
#include "scan/ExitStatus.h"
#include "scan/JsonOutput.h"

namespace scan {
namespace {

std::atomic<bool> g_stop{false};

extern "C" void OnStopSignal(int) {
    g_stop.store(true);
}

std::string Identity(const FoundCamera& camera) {
    const std::string_view p2p = FieldText(camera.item.info.szP2pId);
    return std::string(camera.item.bDhProtocol != 0 ? "dh:" : "moi:") +
           std::string(p2p.empty() ? FieldText(camera.item.info.szIp) : p2p);
}

void Event(std::ostream& out, const char* event, const nlohmann::ordered_json& camera) {
    nlohmann::ordered_json line = {{"event", event}, {"camera", camera}};
    out << JsonDump(line) << "\n";
    out.flush();
}

} // namespace

int RunWatch(const SearchOptions& options, double intervalSeconds, std::ostream& out, std::ostream& err) {
    if (!CheckSearchOptions(options, err))
        return kExitUsage;
    Discovery discovery(DiscoveryFor(options));
    if (!StartDiscovery(discovery, options, err))
        return kExitNoInterface;
    std::signal(SIGINT, OnStopSignal);
    std::signal(SIGTERM, OnStopSignal);
    std::map<std::string, nlohmann::ordered_json> previous;
    while (!g_stop.load()) {
        discovery.Search(std::chrono::milliseconds(static_cast<long long>(intervalSeconds * 1000)));
        if (g_stop.load())
            break;
        std::map<std::string, nlohmann::ordered_json> now;
        for (const FoundCamera& camera : discovery.Cameras())
            now.emplace(Identity(camera), CameraJson(camera));
        for (const auto& [id, camera] : now) {
            const auto before = previous.find(id);
            if (before == previous.end())
                Event(out, "appeared", camera);
            else if (before->second != camera)
                Event(out, "changed", camera);
        }
        for (const auto& [id, camera] : previous)
            if (now.find(id) == now.end())
                Event(out, "disappeared", camera);
        previous = std::move(now);
    }
    return kExitOk;
}

} // namespace scan
