/*
 * Predicts whether replies from a camera at a factory address outside every local subnet would
 * pass the kernel's reverse path filter. ReadRoutes reads the IPv4 route table of the calling
 * thread's network namespace, EffectiveReversePathFilter combines the all and per-interface
 * rp_filter modes, and DecideOutsideReplies looks up each probe address with RouteInterface's
 * longest-prefix match. ReversePathRemedy turns a result into a sysctl command that would let such
 * replies in.
 */
#include "platform/net/ReversePath.h"

#include <algorithm>
#include <array>
#include <bit>
#include <fstream>
#include <sstream>
#include <vector>

#include <arpa/inet.h>
#include <net/route.h>

#include "platform/host/ShownText.h"

namespace net {
namespace {

constexpr const char* kRoutesFile = "/proc/thread-self/net/route";
constexpr const char* kConfDir = "/proc/sys/net/ipv4/conf/";
constexpr int kStrict = 1;
constexpr int kLoose = 2;

// Factory addresses cameras commonly leave the works with, in network byte order.
std::array<std::uint32_t, 4> OutsideProbes() {
    std::array<std::uint32_t, 4> probes{};
    const std::array<const char*, 4> texts = {"192.168.1.108", "192.168.0.108", "10.0.0.108", "172.16.0.108"};
    for (std::size_t i = 0; i < texts.size(); ++i)
        inet_pton(AF_INET, texts[i], &probes[i]);
    return probes;
}

bool InLocalSubnet(const std::vector<RouteRow>& routes, std::uint32_t address) {
    return std::any_of(routes.begin(), routes.end(), [address](const RouteRow& r) {
        // A directly attached route; mask 0 is left out so a default route does not make every
        // address local.
        return !r.viaGateway && !r.reject && r.mask != 0 && (address & r.mask) == r.destination;
    });
}

// An interface name as a file name under kConfDir: never a path of its own.
bool IsPlainName(const std::string& name) {
    // Rejects "", ".", ".." and any name with a slash, so the name cannot leave the conf
    // directory.
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

int ReadMode(const std::string& key) {
    std::ifstream in(kConfDir + key + "/rp_filter");
    int mode = 0;
    // A file that is missing or unreadable, or holds a negative value, reads as mode 0.
    if (!(in >> mode) || mode < 0)
        return 0;
    return mode;
}

} // namespace

std::optional<std::string> RouteInterface(const std::vector<RouteRow>& routes, std::uint32_t address) {
    const RouteRow* best = nullptr;
    for (const RouteRow& r : routes) {
        // A default route (destination and mask 0) matches every address.
        if ((address & r.mask) != r.destination)
            continue;
        const int prefix = std::popcount(r.mask);
        const int bestPrefix = best == nullptr ? -1 : std::popcount(best->mask);
        if (best == nullptr || prefix > bestPrefix || (prefix == bestPrefix && r.metric < best->metric))
            best = &r;
    }
    // A best match that is a reject route means no route back, the same as no match.
    if (best == nullptr || best->reject)
        return std::nullopt;
    return best->interfaceName;
}

OutsideReplies DecideOutsideReplies(const std::string& interfaceName, int mode,
                                    const std::vector<RouteRow>& routes) {
    OutsideReplies result;
    result.mode = mode;
    bool first = true;
    for (const std::uint32_t probe : OutsideProbes()) {
        // A probe inside a local subnet would be answered directly, so it tells nothing about
        // outside replies.
        if (InLocalSubnet(routes, probe))
            continue;
        const std::optional<std::string> via = RouteInterface(routes, probe);
        // routeInterface records only the first probe that is not local.
        if (first) {
            result.routeInterface = via.value_or("");
            first = false;
        }
        // Strict drops what would be routed back through another interface; loose only what has no
        // route back at all.
        const bool dropped = mode == kStrict ? via != interfaceName : mode >= kLoose && !via;
        if (dropped)
            result.arrive = false;
    }
    return result;
}

std::vector<RouteRow> ReadRoutes() {
    std::vector<RouteRow> routes;
    std::ifstream in(kRoutesFile);
    std::string line;
    // The first line names the columns and is skipped.
    std::getline(in, line); // the column names
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string name;
        std::uint32_t destination = 0;
        std::uint32_t gateway = 0;
        unsigned flags = 0;
        int refCount = 0;
        int use = 0;
        std::uint32_t metric = 0;
        std::uint32_t mask = 0;
        // Addresses are printed as the hexadecimal of the in-memory (network order) word.
        if (!(fields >> name >> std::hex >> destination >> gateway >> flags >> std::dec >> refCount >> use >>
              metric >> std::hex >> mask))
            continue;
        // Routes not marked up are left out; a line that fails to parse is skipped as well.
        if ((flags & RTF_UP) == 0)
            continue;
        RouteRow row;
        row.interfaceName = name;
        row.destination = destination;
        row.mask = mask;
        row.metric = metric;
        row.viaGateway = (flags & RTF_GATEWAY) != 0;
        row.reject = (flags & RTF_REJECT) != 0;
        routes.push_back(std::move(row));
    }
    return routes;
}

int ConfiguredReversePathFilter(const std::string& key) {
    return IsPlainName(key) ? ReadMode(key) : 0;
}

int EffectiveReversePathFilter(const std::string& interfaceName) {
    const int all = ReadMode("all");
    // The kernel applies the larger of the all value and the interface value.
    return IsPlainName(interfaceName) ? std::max(all, ReadMode(interfaceName)) : all;
}

std::string ReversePathRemedy(const std::string& interfaceName, const OutsideReplies& outside, int allMode) {
    constexpr int kLoose = 2;
    // Loose filtering lets a reply in as long as some route leads back to its source.
    const int mode = outside.routeInterface.empty() ? 0 : kLoose;
    std::vector<std::string> words{"sysctl", "-w"};
    // Because the larger value applies, all is lowered only when it exceeds the target: all at 2
    // with target 0 is set to 0, all at 1 with target 2 is left alone.
    if (allMode > mode)
        words.push_back("net.ipv4.conf.all.rp_filter=" + std::to_string(mode));
    words.push_back("net.ipv4.conf." + interfaceName + ".rp_filter=" + std::to_string(mode));
    return host::ShellCommand(words);
}

OutsideReplies CheckOutsideReplies(const std::string& interfaceName) {
    return DecideOutsideReplies(interfaceName, EffectiveReversePathFilter(interfaceName), ReadRoutes());
}

} // namespace net
