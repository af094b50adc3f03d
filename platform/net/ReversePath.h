#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace net {

// Whether datagrams from an address outside the PC's subnets (a camera at its factory address) can
// reach a socket through one interface, as the kernel's reverse-path filter decides before any socket
// sees them (broadcasts included). The filter applies the larger of net.ipv4.conf.all.rp_filter and
// the interface's own value: 1 (strict) drops a source whose route back leaves by another interface
// or does not exist, 2 (loose) one without any route back, 0 drops nothing. Only the main routing
// table is read (policy rules and other tables are not seen).
struct OutsideReplies {
    bool arrive = true;
    int mode = 0;               // the effective rp_filter of the interface
    std::string routeInterface; // where the route to an outside address leaves ("" when none)
};

// One route of the main table. Addresses in network byte order.
struct RouteRow {
    std::string interfaceName;
    std::uint32_t destination = 0;
    std::uint32_t mask = 0;
    std::uint32_t metric = 0;
    bool viaGateway = false;
    bool reject = false; // unreachable, prohibit, blackhole: no route
};

// The interface the route to address leaves by: longest prefix, then lowest metric. nullopt when no
// route (or a rejecting one) covers it.
std::optional<std::string> RouteInterface(const std::vector<RouteRow>& routes, std::uint32_t address);

// The decision for interfaceName from its effective mode and the routes: the outside addresses
// probed are factory addresses of cameras (192.168.1.108, 192.168.0.108, 10.0.0.108, 172.16.0.108)
// that no route without a gateway of this PC covers, i.e. that lie outside every local subnet.
OutsideReplies DecideOutsideReplies(const std::string& interfaceName, int mode,
                                    const std::vector<RouteRow>& routes);

// The routes of the calling thread's network namespace (/proc/thread-self/net/route); empty when it
// cannot be read.
std::vector<RouteRow> ReadRoutes();
// rp_filter as configured in the calling thread's namespace for key ("all", "default" or an
// interface name); 0 when unreadable.
int ConfiguredReversePathFilter(const std::string& key);
// The effective rp_filter of interfaceName in the calling thread's namespace; 0 when unreadable.
int EffectiveReversePathFilter(const std::string& interfaceName);

// The command (as root) that lets replies from outside the subnets in on interfaceName where outside
// says they are dropped: loose filtering (2) where a route back exists, off (0) where none does; and
// "all" as well where its configured value allMode is stricter than that, since the kernel applies the
// larger of the two. For example "sysctl -w net.ipv4.conf.eth0.rp_filter=2"; quoted for a POSIX shell
// where the interface's name needs it.
std::string ReversePathRemedy(const std::string& interfaceName, const OutsideReplies& outside, int allMode);

// DecideOutsideReplies with the calling thread's rp_filter and routes.
OutsideReplies CheckOutsideReplies(const std::string& interfaceName);

} // namespace net
