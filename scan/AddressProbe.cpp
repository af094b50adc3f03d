/*
 * Decides whether a device already answers at an address. The first choice is the receive helper's
 * ARP conflict probe on the named interface. Otherwise one UDP datagram to the discard port makes
 * the kernel resolve the address, and /proc/net/arp is polled until the wait ends.
 */
#include "scan/AddressProbe.h"

#include <fstream>
#include <sstream>
#include <thread>

#include <net/if.h>

#include "platform/net/InetAddr.h"
#include "platform/net/UdpSocket.h"
#include "recvhelper/PacketSockets.h"

namespace scan {
namespace {

constexpr std::uint16_t kDiscardPort = 9;
constexpr std::chrono::milliseconds kPoll{50};
constexpr unsigned kComplete = 0x2; // ATF_COM in /proc/net/arp's flags

} // namespace

// Reads the table afresh on each call. An unreadable file or no matching line yields false, and
// when several lines list the address, any complete one is enough.
bool AddressProbe::NeighbourKnown(const std::string& address) {
    // "IP address  HW type  Flags  HW address  Mask  Device", one line per entry of this namespace.
    std::ifstream arp("/proc/net/arp");
    std::string line;
    std::getline(arp, line); // header
    while (std::getline(arp, line)) {
        std::istringstream fields(line);
        std::string ip, type, flags;
        fields >> ip >> type >> flags;
        if (ip != address)
            continue;
        unsigned value = 0;
        std::istringstream(flags) >> std::hex >> value;
        if ((value & kComplete) != 0)
            return true;
    }
    return false;
}

const char* AddressProbe::MethodName(Method method) {
    return method == Method::Arp ? "ARP probe" : "neighbour table";
}

AddressProbe::Result AddressProbe::Check(const std::string& address, const std::string& interfaceName) const {
    const unsigned ifindex = if_nametoindex(interfaceName.c_str());
    const auto probed = ifindex == 0 ? std::nullopt
                                     : recvhelper::ConflictProbe(ifindex, {net::InetAddr(address.c_str())},
                                                                 m_wait, recvhelper::DefaultHelperPath());
    // The ARP answer is used only when exactly one result comes back for the one address asked. An
    // unknown interface (index 0), no result at all, or any other count falls back to the
    // neighbour table.
    if (probed && probed->size() == 1)
        return {probed->front().claimed, Method::Arp};
    return {Answers(address), Method::NeighbourTable};
}

bool AddressProbe::Answers(const std::string& address) const {
    if (NeighbourKnown(address))
        return true;
    net::UdpSocket socket;
    if (socket.Open()) {
        const std::uint8_t probe[1] = {0};
        // The datagram only makes the kernel resolve the address; a failed open or send is not
        // checked, and the table is polled either way.
        socket.SendTo(probe, net::Endpoint{net::InetAddr(address.c_str()), kDiscardPort});
    }
    // Polls every 50 ms until the wait runs out; with the default 1000 ms that is about 20 more
    // reads of the table.
    const auto deadline = std::chrono::steady_clock::now() + m_wait;
    while (std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(kPoll);
        if (NeighbourKnown(address))
            return true;
    }
    return false;
}

} // namespace scan
