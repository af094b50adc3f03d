/*
 * Judges whether a host firewall could drop camera replies. It checks unprivileged signs first: a
 * process whose name is firewalld, then the ufw configuration file. Only if neither shows does it
 * dump the nftables chains over a netfilter netlink socket and look for an IPv4 or inet base chain
 * hooked on local input with a drop policy. Netlink messages and their nested attributes are
 * walked with bounds checks at every level, and an error answer or an unreadable dump leads to
 * Unknown rather than None.
 */
#include "platform/net/HostFirewall.h"

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include <arpa/inet.h>
#include <linux/netfilter.h>
#include <linux/netlink.h>
#include <sys/socket.h>
#include <unistd.h>

#include <linux/netfilter/nf_tables.h>
#include <linux/netfilter/nfnetlink.h>

namespace net {
namespace {

constexpr const char* kUfwConfig = "/etc/ufw/ufw.conf";
constexpr std::size_t kNetlinkBufferSize = 32768;

bool FirewalldRuns() {
    std::error_code ec;
    // If /proc cannot be listed, ec is set, the loop sees nothing and the answer is false.
    for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
        const std::string pid = entry.path().filename().string();
        // Only all-digit entries are processes; others such as self or sys are skipped.
        if (pid.empty() || pid.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::ifstream comm(entry.path() / "comm");
        std::string name;
        // comm holds the process name without its path, one line long.
        if (std::getline(comm, name) && name == "firewalld")
            return true;
    }
    return false;
}

bool UfwEnabled() {
    std::ifstream in(kUfwConfig);
    std::string line;
    while (std::getline(in, line))
        if (line == "ENABLED=yes")
            return true;
    return false;
}

// Netlink attributes of one message, walked within its bounds.
template <class F> void ForEachAttribute(const std::uint8_t* data, std::size_t length, F&& f) {
    std::size_t offset = 0;
    while (offset + sizeof(nlattr) <= length) {
        nlattr attr{};
        std::memcpy(&attr, data + offset, sizeof attr);
        // A length shorter than the attribute header or past the end stops the walk, so a
        // malformed attribute never leads to a read outside the message.
        if (attr.nla_len < sizeof attr || offset + attr.nla_len > length)
            return;
        // NLA_TYPE_MASK strips the nested and byte-order flag bits so the type compares against
        // plain NFTA constants.
        f(attr.nla_type & NLA_TYPE_MASK, data + offset + NLA_HDRLEN, attr.nla_len - NLA_HDRLEN);
        // Attributes start on 4-byte boundaries: an nla_len of 5 moves the next one 8 bytes on.
        offset += NLA_ALIGN(attr.nla_len);
    }
}

std::optional<std::uint32_t> BigEndian32(const std::uint8_t* data, std::size_t length) {
    if (length < sizeof(std::uint32_t))
        return std::nullopt;
    std::uint32_t value = 0;
    std::memcpy(&value, data, sizeof value);
    // nftables sends numeric attributes such as policy and hook number big-endian.
    return ntohl(value);
}

// True when the chain in this GETCHAIN answer is an input base chain (ip, ip6 skipped, inet) whose
// policy drops.
bool IsDroppingInputChain(const std::uint8_t* payload, std::size_t length) {
    if (length < sizeof(nfgenmsg))
        return false;
    nfgenmsg gen{};
    std::memcpy(&gen, payload, sizeof gen);
    // ip6, bridge, arp and netdev chains cannot drop IPv4 replies, so only these two families are
    // looked at.
    if (gen.nfgen_family != NFPROTO_IPV4 && gen.nfgen_family != NFPROTO_INET)
        return false;
    bool input = false;
    bool drops = false;
    // The attributes start after nfgenmsg rounded up to 4 bytes; min keeps the length from
    // wrapping when the payload is shorter.
    ForEachAttribute(payload + NLMSG_ALIGN(sizeof gen), length - std::min(length, NLMSG_ALIGN(sizeof gen)),
                     [&](unsigned type, const std::uint8_t* data, std::size_t size) {
                         if (type == NFTA_CHAIN_POLICY)
                             drops = BigEndian32(data, size) == static_cast<std::uint32_t>(NF_DROP);
                         // The hook number sits inside a nested hook attribute, walked with the
                         // same bounded reader.
                         if (type == NFTA_CHAIN_HOOK)
                             ForEachAttribute(
                                 data, size,
                                 [&](unsigned hookType, const std::uint8_t* hook, std::size_t hookSize) {
                                     if (hookType == NFTA_HOOK_HOOKNUM)
                                         input = BigEndian32(hook, hookSize) ==
                                                 static_cast<std::uint32_t>(NF_INET_LOCAL_IN);
                                 });
                     });
    // A regular chain has no hook attribute, so it never counts, whatever its policy.
    return input && drops;
}

// Dumps the nftables chains. nullopt when they cannot be read (no CAP_NET_ADMIN, no nf_tables).
std::optional<bool> NftablesInputDrops() {
    const int fd = socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_NETFILTER);
    if (fd < 0)
        return std::nullopt;
    struct Request {
        nlmsghdr header;
        nfgenmsg gen;
    } request{};
    request.header.nlmsg_len = sizeof request;
    // Subsystem in the high byte, message type in the low byte, as nfnetlink expects.
    request.header.nlmsg_type = (NFNL_SUBSYS_NFTABLES << 8) | NFT_MSG_GETCHAIN;
    request.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
    request.header.nlmsg_seq = 1;
    // NFPROTO_UNSPEC asks for the chains of every family in one dump.
    request.gen.nfgen_family = NFPROTO_UNSPEC;
    request.gen.version = NFNETLINK_V0;
    // A zeroed sockaddr_nl has nl_pid 0, which addresses the kernel.
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    std::optional<bool> result;
    if (sendto(fd, &request, sizeof request, 0, reinterpret_cast<const sockaddr*>(&kernel), sizeof kernel) <
        0) {
        close(fd);
        return std::nullopt;
    }
    std::array<std::uint8_t, kNetlinkBufferSize> buffer{};
    bool found = false;
    for (bool done = false; !done;) {
        const ssize_t n = recv(fd, buffer.data(), buffer.size(), 0);
        if (n <= 0)
            break;
        auto remaining = static_cast<std::size_t>(n);
        std::size_t offset = 0;
        // One recv may carry several messages of the dump; the loop takes them in turn.
        while (remaining - offset >= sizeof(nlmsghdr)) {
            nlmsghdr header{};
            std::memcpy(&header, buffer.data() + offset, sizeof header);
            if (header.nlmsg_len < sizeof header || header.nlmsg_len > remaining - offset) {
                done = true;
                break;
            }
            if (header.nlmsg_type == NLMSG_DONE) {
                // Only a completed dump sets a result; every other exit leaves it empty, which the
                // caller reports as Unknown.
                result = found;
                done = true;
                break;
            }
            if (header.nlmsg_type == NLMSG_ERROR) {
                done = true; // EPERM without CAP_NET_ADMIN
                break;
            }
            // Once one dropping chain has been found, later messages are no longer parsed.
            found = found || IsDroppingInputChain(buffer.data() + offset + NLMSG_HDRLEN,
                                                  header.nlmsg_len - NLMSG_HDRLEN);
            offset += NLMSG_ALIGN(header.nlmsg_len);
        }
    }
    close(fd);
    return result;
}

} // namespace

FirewallState DetectActiveFirewall() {
    // These checks need no privilege, so the netlink dump is tried only when neither finds a
    // firewall.
    if (FirewalldRuns() || UfwEnabled())
        return FirewallState::Active;
    const std::optional<bool> drops = NftablesInputDrops();
    if (!drops)
        return FirewallState::Unknown;
    return *drops ? FirewallState::Active : FirewallState::None;
}

} // namespace net
