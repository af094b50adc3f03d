#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <queue>
#include <random>
#include <string>
#include <vector>

#include "tools/camsim/SimOptions.h"
#include "tools/camsim/SimSocket.h"

namespace camsim {

// The ONVIF cameras' WS-Discovery side: UDP 3702 joined to 239.255.255.250 on every IPv4 interface
// but loopback; Probes answered with a ProbeMatches per camera that matches, each unicast to the Probe's
// source after a random delay; Hello and Bye to the group.
class OnvifResponder {
  public:
    using Clock = std::chrono::steady_clock;
    struct Counts {
        std::uint64_t probes = 0;
        std::uint64_t sent = 0;
        std::uint64_t sendFailures = 0;
    };

    // Opens the port and joins the group. Throws std::runtime_error when it cannot.
    OnvifResponder(const SimOptions& options, const std::vector<SimCamera>& cameras, std::mt19937& random);

    const SimSocket& Socket() const { return m_socket; }

    // A datagram that arrived on the port: a Probe schedules the answers of the cameras it matches.
    // Returns what was done, for the log ("probe:N", "ignored:...").
    std::string Handle(const Received& r);
    std::optional<Clock::time_point> NextDue() const;
    void SendDue(Clock::time_point now);

    void SendHello();
    void SendBye();
    const Counts& Count() const { return m_counts; }

  private:
    struct Answer {
        Clock::time_point due;
        std::uint64_t order = 0;
        std::size_t camera = 0;
        std::string relatesTo;
        sockaddr_in to{};
        int ifindex = 0;
        bool operator>(const Answer& other) const {
            return due != other.due ? due > other.due : order > other.order;
        }
    };
    void Announce(bool hello);
    void SendCounted(const sockaddr_in& to, int ifindex, const std::string& source, const std::string& text);

    const SimOptions& m_options;
    const std::vector<SimCamera>& m_cameras;
    std::mt19937& m_random;
    SimSocket m_socket;
    std::vector<int> m_interfaces; // joined to the group
    std::priority_queue<Answer, std::vector<Answer>, std::greater<>> m_answers;
    std::uint64_t m_nextOrder = 0;
    unsigned m_instanceId = 0;    // AppSequence: this run
    unsigned m_messageNumber = 0; // AppSequence: Hello and Bye counted
    Counts m_counts;
};

} // namespace camsim
