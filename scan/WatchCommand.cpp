/*
 * Repeats the list search and prints a JSON line for each camera that differs from the round
 * before. Each round builds a map from CameraIdentity to the camera's JSON, compares it with the
 * previous map and then replaces that map. As a result, the first round reports every camera found
 * as appeared.
 */
#include "scan/WatchCommand.h"

#include <chrono>
#include <map>
#include <ostream>
#include <string>

#include "scan/CameraFields.h"
#include "scan/Discovery.h"
#include "scan/ExitStatus.h"
#include "scan/JsonOutput.h"
#include "scan/StopSignal.h"

namespace scan {
namespace {

// Each line is flushed as soon as it is written, so a program reading the pipe sees each event
// when it happens.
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
    CatchStopSignals();
    std::map<std::string, nlohmann::ordered_json> previous;
    while (!StopAsked()) {
        // The interval is truncated to whole milliseconds: 0.25 seconds becomes 250 ms.
        discovery.Search(std::chrono::milliseconds(static_cast<long long>(intervalSeconds * 1000)));
        // A stop that arrives during the search ends the loop before the results are compared, so
        // that round prints nothing.
        if (StopAsked())
            break;
        std::map<std::string, nlohmann::ordered_json> now;
        // emplace keeps the first camera of an identity if two cameras share one.
        for (const FoundCamera& camera : discovery.Cameras())
            now.emplace(CameraIdentity(camera), CameraJson(camera));
        for (const auto& [id, camera] : now) {
            const auto before = previous.find(id);
            // The whole JSON objects are compared, so a difference in any field counts as changed.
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
