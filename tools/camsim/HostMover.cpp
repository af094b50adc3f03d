/*
 * Moves a host interface from one IPv4 address to another by running the ip tool. HeldPrefix uses
 * getifaddrs to learn whether, and with what prefix, the interface holds an address. RunIp runs
 * one ip command and turns any failure into a message. Move checks the new address and mask first,
 * deletes the old address when held, then adds the new one unless the interface already has it.
 */
#include "tools/camsim/HostMover.h"

#include <bit>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>

#include "tools/camsim/DottedQuad.h"
#include "tools/lab/Process.h"

namespace camsim {
namespace {

constexpr auto kIpTimeout = std::chrono::seconds(10);

// The prefix length with which ifname holds ip, or nullopt when it does not hold it.
std::optional<int> HeldPrefix(const std::string& ifname, const std::string& ip) {
    in_addr wanted{};
    // An address that does not parse matches nothing, so it counts as not held; a getifaddrs
    // failure reads the same way.
    if (inet_pton(AF_INET, ip.c_str(), &wanted) != 1)
        return std::nullopt;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0)
        return std::nullopt;
    std::optional<int> prefix;
    // The loop stops at the first entry on this interface with this address.
    for (const ifaddrs* a = list; a != nullptr && !prefix; a = a->ifa_next) {
        if (a->ifa_addr == nullptr || a->ifa_addr->sa_family != AF_INET || ifname != a->ifa_name)
            continue;
        sockaddr_in addr{};
        std::memcpy(&addr, a->ifa_addr, sizeof addr);
        if (addr.sin_addr.s_addr != wanted.s_addr)
            continue;
        sockaddr_in mask{};
        if (a->ifa_netmask != nullptr)
            std::memcpy(&mask, a->ifa_netmask, sizeof mask);
        prefix = std::popcount(mask.sin_addr.s_addr);
    }
    freeifaddrs(list);
    return prefix;
}

std::string RunIp(const std::vector<std::string>& args) {
    std::vector<std::string> argv{"ip"};
    argv.insert(argv.end(), args.begin(), args.end());
    try {
        const int status = lab::Process::RunSystemTool(argv, kIpTimeout);
        if (status != 0) {
            std::string text;
            for (const auto& a : argv)
                text += (text.empty() ? "" : " ") + a;
            return "`" + text + "` failed with status " + std::to_string(status);
        }
    } catch (const std::exception& e) {
        return e.what();
    }
    return {};
}

} // namespace

HostMover::HostMover(std::string ifname) : m_ifname(std::move(ifname)) {}

std::string HostMover::Move(const std::string& oldIp, const std::string& newIp,
                            const std::string& newMask) const {
    const auto mask = DottedQuad::Parse(newMask);
    const auto prefix = mask ? DottedQuad::PrefixLength(*mask) : std::nullopt;
    if (!DottedQuad::Parse(newIp) || !prefix)
        return "not an address and netmask: " + newIp + " " + newMask;
    // Delete first: deleting a primary address also deletes the secondaries of its subnet, which
    // would take the new address with it were it added first.
    if (const auto held = HeldPrefix(m_ifname, oldIp)) {
        if (std::string error =
                RunIp({"address", "del", oldIp + "/" + std::to_string(*held), "dev", m_ifname});
            !error.empty())
            return error;
    }
    // This check runs after the delete, so when oldIp equals newIp the address is first deleted
    // and then added again with the new prefix.
    if (HeldPrefix(m_ifname, newIp))
        return {};
    return RunIp(
        {"address", "add", newIp + "/" + std::to_string(*prefix), "broadcast", "+", "dev", m_ifname});
}

} // namespace camsim
