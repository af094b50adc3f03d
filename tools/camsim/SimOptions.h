#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tools/camsim/OnvifDiscovery.h"
#include "tools/camsim/SimCamera.h"

namespace camsim {

enum class ReplyMode {
    Broadcast, // to 255.255.255.255 and the searcher's port, as a camera outside its subnet must
    Unicast,   // to the searcher's address and port
};

// What a flooding camsim sends to a searcher's port, beside its normal answers.
enum class FloodKind {
    None,
    Repeat, // the first camera's search answer of that protocol, over and over
    Junk,   // random bytes of random length
};

// camsim's command line.
struct SimOptions {
    std::vector<SimCamera> cameras;
    ReplyMode reply = ReplyMode::Broadcast;
    int delayMs = 0;  // before every answer
    int jitterMs = 0; // a random 0..jitter ms more per answer
    int spreadMs = 0; // camera i of n answers a search i * spread / n ms later
    std::optional<std::uint32_t> seed;
    int onvifMaxDelayMs = 500; // an ONVIF camera answers a Probe after a random 0..this ms
    OnvifHostile onvifHostile = OnvifHostile::None;
    std::string moveHost;    // interface whose address follows the camera's address
    bool ignoreSets = false; // set requests are logged, neither applied nor answered
    FloodKind flood = FloodKind::None;
    int floodRate = 150000; // datagrams a second, over every port flooded
    int floodSeconds = 4;
    std::string logFile;
    std::string readyFile;
    int maxSeconds = 300;
    bool help = false;

    // Throws std::invalid_argument with a message for the user.
    static SimOptions Parse(const std::vector<std::string>& args);
    static std::string Usage();
};

} // namespace camsim
