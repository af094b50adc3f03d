#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <queue>
#include <random>
#include <string>
#include <vector>

#include "tools/camsim/DatagramLog.h"
#include "tools/camsim/HostMover.h"
#include "tools/camsim/NetworkChange.h"
#include "tools/camsim/OnvifResponder.h"
#include "tools/camsim/OnvifService.h"
#include "tools/camsim/SimOptions.h"
#include "tools/camsim/SimSocket.h"

namespace camsim {

// The cameras at work: one thread, one poll loop over the DH and MO_I sockets (and the WS-Discovery
// one when a camera speaks ONVIF), and queues of answers that fall due after their delays.
class Simulator {
  public:
    // Opens the log and both ports. Throws std::runtime_error when it cannot.
    explicit Simulator(SimOptions options);

    // Answers until stop is set or the run time is over; writes the ready file first. Returns the
    // exit status.
    int Run(const std::atomic<bool>& stop);

    // The ONVIF camera at the device service's address follows the service: when a Set call moves the
    // service to another address or HTTP port, the camera answers Probes from there and names it in
    // its XAddr. service outlives the run.
    void Follow(const OnvifService& service);

  private:
    using Clock = std::chrono::steady_clock;
    enum class AnswerKind { DhSearch, DhSet, MoiSearch };
    struct Answer {
        Clock::time_point due;
        std::uint64_t order = 0; // equal due times keep the order they were made in
        AnswerKind kind = AnswerKind::DhSearch;
        std::size_t camera = 0;
        sockaddr_in to{};
        int ifindex = 0;
        std::uint32_t status = 0;
        bool operator>(const Answer& other) const {
            return due != other.due ? due > other.due : order > other.order;
        }
    };
    struct Counts {
        std::uint64_t received = 0;
        std::uint64_t dhSearch = 0;
        std::uint64_t dhSet = 0;
        std::uint64_t moiSearch = 0;
        std::uint64_t moiSet = 0;
        std::uint64_t ignored = 0;
        std::uint64_t sent = 0;
        std::uint64_t sendFailures = 0;
    };

    // A searcher's port that the flood goes to, and the answer repeated there (empty for junk).
    struct FloodTarget {
        const SimSocket* socket = nullptr;
        sockaddr_in to{};
        int ifindex = 0;
        std::vector<std::uint8_t> repeat;
    };

    enum class Proto { Dh, Moi, Onvif };
    void Drain(const SimSocket& socket, Proto proto);
    void JoinFlood(bool dh, const Received& r);
    void SendFlood(Clock::time_point now);
    bool Flooding() const;
    std::string HandleDh(const Received& r);
    std::string HandleMoi(const Received& r);
    std::string AnswerSearch(AnswerKind kind, bool SimCamera::*speaks, const Received& r);
    std::string ApplyChange(std::size_t camera, const NetworkChange& change);
    void Schedule(AnswerKind kind, std::size_t camera, const Received& r, std::uint32_t status = 0);
    Clock::duration AnswerDelay(std::size_t camera, bool search);
    void SendDue(Clock::time_point now);
    void WriteReadyFile() const;
    void PrintSummary() const;
    void FollowService();

    SimOptions m_options;
    std::vector<SimCamera>& m_cameras;
    DatagramLog m_log;
    std::optional<HostMover> m_mover;
    SimSocket m_dh;
    SimSocket m_moi;
    std::optional<OnvifResponder> m_onvif; // when a camera speaks ONVIF
    const OnvifService* m_service = nullptr;
    OnvifService::Place m_servicePlace; // where m_service was last seen
    std::priority_queue<Answer, std::vector<Answer>, std::greater<>> m_answers;
    std::uint64_t m_nextOrder = 0;
    std::mt19937 m_random;
    Counts m_counts;
    std::vector<FloodTarget> m_floodTargets;
    std::array<bool, 2> m_floodJoined{}; // DH, MO_I
    Clock::time_point m_floodStart;
    Clock::time_point m_floodEnd;
    bool m_floodOver = false;
    std::uint64_t m_floodSent = 0;
    std::uint64_t m_floodFailed = 0;
    std::vector<std::uint8_t> m_junk; // random bytes that junk datagrams are cut from
};

} // namespace camsim
