#pragma once

#include <chrono>
#include <iosfwd>
#include <string>

#include <nlohmann/json.hpp>

#include "scan/BrokerArguments.h"
#include "scan/ListCommand.h"

namespace scan {

struct AgentOptions {
    BrokerArguments broker;
    std::string site = "default";
    std::string name; // "" for the host name
    double everySeconds = 30.0;
    int misses = 3;
    std::string homeAssistantPrefix; // "" for no Home Assistant discovery
    SearchOptions search;
};

// A time as RFC 3339 in UTC, whole seconds: "2026-12-13T01:02:03Z".
std::string Rfc3339(std::chrono::system_clock::time_point time);

// "tavlin/SITE/AGENT" (the levels checked by TopicLevelProblem beforehand).
std::string AgentTopic(const std::string& site, const std::string& agent);

// Searches every everySeconds until SIGINT or SIGTERM and keeps the broker's retained messages up to
// date: AGENT_TOPIC/status (state, version, interfaces, the slots' counters, the last search) with a
// retained last will of state "offline", and AGENT_TOPIC/cameras/ID per camera, sent when it appears
// or changes and cleared after `misses` searches without it; with a Home Assistant prefix, each
// camera's discovery config too (HomeAssistantCamera), cleared with it. The broker may come and go: searching
// goes on, an outage is said once on err, and each new connection gets the whole state again. The
// exit status: kExitUsage for bad arguments (nothing sent), kExitRefused when the broker refuses the
// login.
int RunAgent(const AgentOptions& options, std::istream& in, std::ostream& err);

} // namespace scan
