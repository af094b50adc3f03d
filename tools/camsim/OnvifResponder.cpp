/*
 * Answers WS-Discovery Probes for the simulated cameras over one UDP socket, joined to the
 * multicast group on each multicast-capable interface. Handle queues one delayed answer per
 * matching camera. NextDue tells the caller when the first queued answer falls due, and SendDue
 * sends what is due, so the caller must keep calling SendDue for any answer to leave. SendHello
 * and SendBye announce every ONVIF camera, and every send goes through SendCounted.
 */
#include "tools/camsim/OnvifResponder.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <stdexcept>
#include <string_view>

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>

#include "tools/camsim/OnvifDiscovery.h"

namespace camsim {
namespace {

// The WS-Discovery destination, port 3702 of the multicast group; Announce sends Hello and Bye
// here.
sockaddr_in Group() {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(OnvifDiscovery::kPort);
    inet_pton(AF_INET, OnvifDiscovery::kGroup, &to.sin_addr);
    return to;
}

// The interfaces with an IPv4 address that can carry multicast, loopback left out.
std::vector<int> MulticastInterfaces() {
    std::vector<int> out;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0)
        return out;
    for (const ifaddrs* a = list; a != nullptr; a = a->ifa_next) {
        // Skips entries without an IPv4 address, loopback, interfaces that are down and interfaces
        // that cannot multicast.
        if (a->ifa_addr == nullptr || a->ifa_addr->sa_family != AF_INET ||
            (a->ifa_flags & IFF_LOOPBACK) != 0 || (a->ifa_flags & IFF_MULTICAST) == 0 ||
            (a->ifa_flags & IFF_UP) == 0)
            continue;
        const int index = static_cast<int>(if_nametoindex(a->ifa_name));
        // An interface with several IPv4 addresses appears once per address, so duplicate indexes
        // are dropped. If getifaddrs fails the list is empty, nothing is joined, and Hello and Bye
        // go nowhere.
        if (index > 0 && std::find(out.begin(), out.end(), index) == out.end())
            out.push_back(index);
    }
    freeifaddrs(list);
    return out;
}

} // namespace

OnvifResponder::OnvifResponder(const SimOptions& options, const std::vector<SimCamera>& cameras,
                               std::mt19937& random)
    : m_options(options), m_cameras(cameras), m_random(random), m_socket(OnvifDiscovery::kPort),
      m_instanceId(static_cast<unsigned>(std::time(nullptr))) {
    // camsim's own Hello and Bye are not read back by itself.
    const int off = 0;
    setsockopt(m_socket.Fd(), IPPROTO_IP, IP_MULTICAST_LOOP, &off, sizeof off);
    const sockaddr_in group = Group();
    for (const int index : MulticastInterfaces()) {
        ip_mreqn join{};
        join.imr_multiaddr = group.sin_addr;
        join.imr_ifindex = index;
        // A failed join aborts construction. Only joined interfaces are recorded, and Announce
        // sends on exactly these.
        if (setsockopt(m_socket.Fd(), IPPROTO_IP, IP_ADD_MEMBERSHIP, &join, sizeof join) != 0)
            throw std::runtime_error(std::string("cannot join ") + OnvifDiscovery::kGroup + ": " +
                                     std::strerror(errno));
        m_interfaces.push_back(index);
    }
}

std::string OnvifResponder::Handle(const Received& r) {
    const std::string_view text(reinterpret_cast<const char*>(r.bytes.data()), r.bytes.size());
    const std::optional<OnvifProbe> probe = OnvifDiscovery::ReadProbe(text);
    if (!probe)
        return "ignored:not-a-probe";
    ++m_counts.probes;
    std::size_t answering = 0;
    // The random part is drawn in microseconds, up to onvifMaxDelayMs milliseconds. Example:
    // delayMs 10, a camera delay of 5 and a maximum of 500 give a due time between 15 and 515 ms
    // from now.
    std::uniform_int_distribution<int> randomDelay(0, m_options.onvifMaxDelayMs * 1000);
    for (std::size_t i = 0; i < m_cameras.size(); ++i) {
        // Cameras without onvif never answer, and each matching camera gets its own entry in the
        // queue.
        if (!m_cameras[i].onvif || !OnvifDiscovery::Answers(*probe, m_cameras[i]))
            continue;
        Answer a;
        a.due = Clock::now() + std::chrono::milliseconds(m_options.delayMs + m_cameras[i].delayMs) +
                std::chrono::microseconds(randomDelay(m_random));
        // A running sequence number, kept with the answer beside its due time.
        a.order = m_nextOrder++;
        a.camera = i;
        a.relatesTo = probe->messageId;
        // The answer goes back to the Probe's sender on the interface the Probe came in on.
        a.to = r.from;
        a.ifindex = r.ifindex;
        m_answers.push(std::move(a));
        ++answering;
    }
    // The returned text reports the outcome; "probe:0" means a Probe that no camera matched.
    return "probe:" + std::to_string(answering);
}

std::optional<OnvifResponder::Clock::time_point> OnvifResponder::NextDue() const {
    if (m_answers.empty())
        return std::nullopt;
    return m_answers.top().due;
}

void OnvifResponder::SendDue(Clock::time_point now) {
    while (!m_answers.empty() && m_answers.top().due <= now) {
        const Answer a = m_answers.top();
        m_answers.pop();
        const SimCamera& camera = m_cameras[a.camera];
        // The answer is built only when it is sent, with a fresh MessageID and the hostile kind
        // from the options. The camera's own address is passed as the source.
        SendCounted(a.to, a.ifindex, camera.ip,
                    OnvifDiscovery::ProbeMatches(camera, OnvifDiscovery::RandomUuid(m_random), a.relatesTo,
                                                 m_options.onvifHostile));
    }
}

void OnvifResponder::SendHello() {
    Announce(true);
}

void OnvifResponder::SendBye() {
    Announce(false);
}

void OnvifResponder::Announce(bool hello) {
    const sockaddr_in group = Group();
    for (const SimCamera& camera : m_cameras) {
        if (!camera.onvif)
            continue;
        // One counter serves Hello and Bye across all cameras, so message numbers keep rising
        // through the run. The copies of one message sent on several interfaces share a number.
        ++m_messageNumber;
        const std::string messageId = OnvifDiscovery::RandomUuid(m_random);
        const std::string text = hello
                                     ? OnvifDiscovery::Hello(camera, messageId, m_instanceId, m_messageNumber)
                                     : OnvifDiscovery::Bye(camera, messageId, m_instanceId, m_messageNumber);
        for (const int index : m_interfaces)
            SendCounted(group, index, camera.ip, text);
    }
}

void OnvifResponder::SendCounted(const sockaddr_in& to, int ifindex, const std::string& source,
                                 const std::string& text) {
    const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(text.data()),
                                              text.size());
    const int error = m_socket.Send(to, ifindex, source, bytes);
    if (error == 0) {
        ++m_counts.sent;
    } else if (m_counts.sendFailures++ == 0) {
        std::array<char, INET_ADDRSTRLEN> address{};
        inet_ntop(AF_INET, &to.sin_addr, address.data(), address.size());
        std::fprintf(stderr, "camsim: could not send WS-Discovery to %s: %s\n", address.data(),
                     std::strerror(error));
    }
}

} // namespace camsim
