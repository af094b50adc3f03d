#include "recvhelper/PacketSocket.h"

#include <cerrno>

#include <arpa/inet.h>
#include <linux/if_ether.h>
#include <linux/if_packet.h>
#include <sys/socket.h>
#include <unistd.h>

namespace recvhelper {
namespace {

constexpr std::uint16_t kDhPort = 8600;
constexpr std::uint16_t kMoiPort = 10000;
constexpr std::uint16_t kOnvifPort = 3702; // WS-Discovery
constexpr std::uint32_t kIpv4VersionBits = 0x40;
constexpr std::uint32_t kProtocolUdp = 17;
constexpr std::uint32_t kFragmentBits = 0x3fff; // more-fragments flag and fragment offset
constexpr std::uint32_t kKeepWholePacket = 0xffff;

sock_filter Statement(std::uint16_t code, std::uint32_t k) {
    return sock_filter{code, 0, 0, k};
}

sock_filter Jump(std::uint16_t code, std::uint32_t k, std::uint8_t ifTrue, std::uint8_t ifFalse) {
    return sock_filter{code, ifTrue, ifFalse, k};
}

} // namespace

std::vector<sock_filter> SlotFilter(std::uint16_t port) {
    // Jump offsets count the instructions skipped; every "no" lands on the drop (index 14). A
    // fragment is kept whatever its ports: only the first one carries the UDP header. Whoever reads
    // the socket puts fragments back together and applies IsSlotDatagram to the whole.
    return {
        Statement(BPF_LD | BPF_B | BPF_ABS, 0),                   // 0: version and header length
        Statement(BPF_ALU | BPF_AND | BPF_K, 0xf0),               // 1
        Jump(BPF_JMP | BPF_JEQ | BPF_K, kIpv4VersionBits, 0, 11), // 2: IPv4?
        Statement(BPF_LD | BPF_B | BPF_ABS, 9),                   // 3: protocol
        Jump(BPF_JMP | BPF_JEQ | BPF_K, kProtocolUdp, 0, 9),      // 4: UDP?
        Statement(BPF_LD | BPF_H | BPF_ABS, 6),                   // 5: flags and fragment offset
        Jump(BPF_JMP | BPF_JSET | BPF_K, kFragmentBits, 8, 0),    // 6: a fragment: keep
        Statement(BPF_LDX | BPF_B | BPF_MSH, 0),                  // 7: X = IP header length
        Statement(BPF_LD | BPF_H | BPF_IND, 2),                   // 8: UDP destination port
        Jump(BPF_JMP | BPF_JEQ | BPF_K, port, 0, 4),              // 9: the slot's port?
        Statement(BPF_LD | BPF_H | BPF_IND, 0),                   // 10: UDP source port
        Jump(BPF_JMP | BPF_JEQ | BPF_K, kDhPort, 3, 0),           // 11: from a DH camera
        Jump(BPF_JMP | BPF_JEQ | BPF_K, kMoiPort, 2, 0),          // 12: from an MO_I camera
        Jump(BPF_JMP | BPF_JEQ | BPF_K, kOnvifPort, 1, 0),        // 13: from an ONVIF camera
        Statement(BPF_RET | BPF_K, 0),                            // 14: drop
        Statement(BPF_RET | BPF_K, kKeepWholePacket),             // 15: keep
    };
}

bool IsSlotDatagram(const net::PacketDatagram& datagram, std::uint16_t port) {
    return datagram.destinationPort == port &&
           (datagram.sourcePort == kDhPort || datagram.sourcePort == kMoiPort || datagram.sourcePort == kOnvifPort);
}

std::vector<sock_filter> ArpFilter() {
    constexpr std::uint32_t kHardwareEthernet = 1;
    constexpr std::uint32_t kProtocolIpv4 = 0x0800;
    constexpr std::uint32_t kLengths = 0x0604; // hardware 6, protocol 4
    constexpr std::uint32_t kArpSize = 28;
    // Every "no" lands on the final drop (index 6).
    return {
        Statement(BPF_LD | BPF_H | BPF_ABS, 0),                   // 0: hardware type
        Jump(BPF_JMP | BPF_JEQ | BPF_K, kHardwareEthernet, 0, 4), // 1
        Statement(BPF_LD | BPF_H | BPF_ABS, 2),                   // 2: protocol type
        Jump(BPF_JMP | BPF_JEQ | BPF_K, kProtocolIpv4, 0, 2),     // 3
        Statement(BPF_LD | BPF_H | BPF_ABS, 4),                   // 4: address lengths
        Jump(BPF_JMP | BPF_JEQ | BPF_K, kLengths, 1, 0),          // 5
        Statement(BPF_RET | BPF_K, 0),                            // 6: drop
        Statement(BPF_RET | BPF_K, kArpSize),                     // 7: keep the packet
    };
}

namespace {

// A packet socket for protocol on ifindex with code as its locked filter; -1 with errno set.
int OpenFiltered(unsigned ifindex, std::uint16_t protocol, std::vector<sock_filter> code) {
    // Protocol 0: the socket receives nothing until bind names one, after the filter is in place.
    const int fd = socket(AF_PACKET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    sock_fprog program{static_cast<unsigned short>(code.size()), code.data()};
    const int on = 1;
    sockaddr_ll where{};
    where.sll_family = AF_PACKET;
    where.sll_protocol = htons(protocol);
    where.sll_ifindex = static_cast<int>(ifindex);
    if (setsockopt(fd, SOL_SOCKET, SO_ATTACH_FILTER, &program, sizeof program) != 0 ||
        setsockopt(fd, SOL_SOCKET, SO_LOCK_FILTER, &on, sizeof on) != 0 ||
        bind(fd, reinterpret_cast<const sockaddr*>(&where), sizeof where) != 0) {
        const int error = errno;
        close(fd);
        errno = error;
        return -1;
    }
    // The program's own packets leaving this interface are not answers. Older kernels lack the
    // option; the slot filter's source-port test and the ARP probe's sender check keep them out there.
    setsockopt(fd, SOL_PACKET, PACKET_IGNORE_OUTGOING, &on, sizeof on);
    return fd;
}

} // namespace

int OpenPacketSocket(unsigned ifindex, std::uint16_t port) {
    return OpenFiltered(ifindex, ETH_P_IP, SlotFilter(port));
}

int OpenArpSocket(unsigned ifindex) {
    return OpenFiltered(ifindex, ETH_P_ARP, ArpFilter());
}

} // namespace recvhelper
