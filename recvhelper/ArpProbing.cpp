/*
 * Runs address-conflict probing on a packet socket. A loop alternates between sending probe rounds
 * on a schedule and polling for packets, until the deadline passes or every target is claimed.
 * Each answer starts unclaimed and holds its target address; a parsed ARP packet that shows a
 * conflict marks the matching answers claimed and records the sender's MAC.
 */
#include "recvhelper/ArpProbing.h"

#include <algorithm>
#include <array>

#include <arpa/inet.h>
#include <linux/if_ether.h>
#include <linux/if_packet.h>
#include <poll.h>
#include <sys/socket.h>

namespace recvhelper {
namespace {

constexpr int kProbes = 3;
// Room for an ARP packet and its link padding; anything longer is cut and still parsed by its head.
constexpr std::size_t kReadSize = 64;

void SendProbe(int fd, unsigned ifindex, const net::MacAddress& ownMac, std::uint32_t target) {
    const auto probe = net::BuildArpProbe(ownMac, target);
    sockaddr_ll to{};
    to.sll_family = AF_PACKET;
    to.sll_protocol = htons(ETH_P_ARP);
    to.sll_ifindex = static_cast<int>(ifindex);
    to.sll_halen = ETH_ALEN;
    std::fill_n(std::begin(to.sll_addr), ETH_ALEN, std::uint8_t{0xFF}); // to every host on the link
    // A failed send is not retried here, but each later round sends again to every target still
    // unclaimed.
    sendto(fd, probe.data(), probe.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
}

} // namespace

std::vector<ProbeAnswer> ProbeAddresses(int arpFd, unsigned ifindex, const net::MacAddress& ownMac,
                                        const std::vector<std::uint32_t>& targets,
                                        std::chrono::milliseconds wait) {
    using Clock = std::chrono::steady_clock;
    std::vector<ProbeAnswer> answers(targets.size());
    for (std::size_t i = 0; i < targets.size(); ++i)
        answers[i].address = targets[i];
    const auto allClaimed = [&answers] {
        return std::all_of(answers.begin(), answers.end(), [](const ProbeAnswer& a) { return a.claimed; });
    };
    const auto start = Clock::now();
    const auto deadline = start + wait;
    int sent = 0;
    std::array<std::uint8_t, kReadSize> buffer{};
    // Stops early once every target is claimed, so no further probes go out.
    while (!allClaimed()) {
        const auto now = Clock::now();
        if (now >= deadline)
            break;
        // Round k goes out at k/kProbes of the wait.
        if (sent < kProbes && now >= start + wait * sent / kProbes) {
            for (const ProbeAnswer& a : answers)
                if (!a.claimed)
                    SendProbe(arpFd, ifindex, ownMac, a.address);
            ++sent;
        }
        // Example: with a wait of 300 ms, after the first round sent is 1 and the poll waits until
        // 100 ms; after the third round it waits for the deadline.
        const auto nextRound = sent < kProbes ? start + wait * sent / kProbes : deadline;
        const auto left =
            std::chrono::ceil<std::chrono::milliseconds>(std::min(nextRound, deadline) - Clock::now());
        pollfd p{arpFd, POLLIN, 0};
        // A timeout or a poll error loops back to check the deadline and the round schedule.
        if (poll(&p, 1, static_cast<int>(std::max<long long>(0, left.count()))) <= 0)
            continue;
        // Outside input: read at most the buffer, parse only what arrived.
        const ssize_t n = recv(arpFd, buffer.data(), buffer.size(), MSG_DONTWAIT);
        if (n <= 0)
            continue;
        const auto packet =
            net::ParseArpPacket(std::span<const std::uint8_t>(buffer.data(), static_cast<std::size_t>(n)));
        if (!packet)
            continue;
        for (ProbeAnswer& a : answers) {
            // One packet can claim several targets if it shows a conflict for each of them.
            if (!a.claimed && net::ArpShowsConflict(*packet, a.address, ownMac)) {
                a.claimed = true;
                a.claimedBy = packet->senderMac;
            }
        }
    }
    return answers;
}

} // namespace recvhelper
