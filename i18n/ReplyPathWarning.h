#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/net/HostFirewall.h"
#include "platform/net/ReversePath.h"

// What the warning about dropped camera replies is decided from. The reads of the host are
// functions so the decision is tested with any set-up.
struct ReplyPathFacts {
    std::vector<std::string> interfaces; // the slots' interfaces, each once
    bool packetSockets = false;          // a packet socket receives beside each slot's UDP socket
    std::string helperPath;              // the receive helper named in the setcap line
    std::function<net::OutsideReplies(const std::string&)> check = &net::CheckOutsideReplies;
    std::function<int(const std::string&)> configuredMode = &net::ConfiguredReversePathFilter;
    std::function<net::FirewallState()> firewall = &net::DetectActiveFirewall;
};

// The command (as root) that grants the receive helper at helperPath the one capability it needs.
std::string HelperGrantCommand(const std::string& helperPath);

// The message (window code page) for language where replies from cameras outside the PC's networks
// are dropped on some interface and no packet socket receives them; nullopt where they arrive. It
// names those interfaces and gives both remedies: the setcap line for the helper, and per interface
// the sysctl line that lets such replies in (loose filtering where a route back exists, off where none
// does; "all" only where its own value is stricter). An active firewall is mentioned too.
std::optional<std::string> ReplyPathWarning(int language, const ReplyPathFacts& facts);
