#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "scan/ListCommand.h"

namespace scan {

struct ExplainOptions {
    SearchOptions search;
    bool json = false; // one JSON object instead of the text
};

// The command that would move the camera into the PC's network, ready to paste into a POSIX shell:
// "tavlin-scan match" and the camera's P2P ID (its address when it has none) as the table shows it,
// quoted where the shell would read anything of it.
std::string MatchSuggestion(const FoundCamera& camera);

// What explain --json reports of the last search on the discovery's slots: reverse_path,
// receive_helper, warning (null where replies arrive) and slots (per-slot counters).
nlohmann::ordered_json SlotDiagnosis(Discovery& discovery);

// The cameras outside the PC's subnets as explain reports them: p2p_id, ip, mask (the camera's
// texts, exact), protocol, slot, interface and the command from MatchSuggestion.
nlohmann::ordered_json OutsideCameras(const std::vector<FoundCamera>& cameras);

// Those cameras as explain prints them, every text shown as host::ShownText shows it.
void WriteOutsideCameras(const nlohmann::ordered_json& outside, std::ostream& out);

// What a user needs when a camera is missing: every local IPv4 address with its interface, netmask
// and slot (and those that get none), the interfaces that are down, what one search sent on each
// slot and what became of every datagram that reached it, and the cameras outside the PC's subnets
// with the command that would move each. The exit status.
int RunExplain(const ExplainOptions& options, std::ostream& out, std::ostream& err);

} // namespace scan
