/*
 * Applies a set of network changes to a camera through its device service, then reads the camera
 * back to confirm them. Apply works through one DeviceClient and records every call as a step,
 * stopping at the first failure. It first reads the interfaces to pick the token and the prefix to
 * keep, then sets DNS, gateway and HTTP port, and sets the interface last. After a port change it
 * rebuilds the client at the new port and waits for an answer there. Verify builds a fresh client
 * each round and runs Difference until nothing differs or time runs out.
 */
#include "onvif/OnvifSetter.h"

#include <algorithm>
#include <thread>

namespace onvif {
namespace {

// The overall limit for AwaitAnswer. With kMoveRetry at 200 ms between reads, this allows roughly
// 50 reads of the clock before it gives up.
constexpr auto kMoveWait = std::chrono::seconds(10);
constexpr auto kMoveRetry = std::chrono::milliseconds(200);

bool Has(const std::vector<std::string>& values, const std::string& value) {
    return std::find(values.begin(), values.end(), value) != values.end();
}

// What of change the camera does not show yet; empty when it shows all of it.
std::string Difference(DeviceClient& client, const OnvifChange& change) {
    // The interfaces are read for every change, even one with no address field, so a camera that
    // cannot list its interfaces never confirms anything.
    const auto interfaces = client.GetNetworkInterfaces();
    if (!interfaces.value)
        return "GetNetworkInterfaces: " + Describe(interfaces.error);
    // A change with only dhcp set to false falls through to the manual list with no address or
    // prefix to compare. Any non-DHCP interface with at least one manual entry then matches.
    if (change.address || change.prefixLength || change.dhcp) {
        const bool found =
            std::any_of(interfaces.value->begin(), interfaces.value->end(), [&](const auto& i) {
                if (change.dhcp.value_or(false))
                    return i.dhcp;
                if (i.dhcp)
                    return false;
                // Address and prefix are compared separately, and a field that is not given
                // matches anything. A prefix-only change to 24 is confirmed by any manual entry
                // with prefix 24.
                return std::any_of(i.manual.begin(), i.manual.end(), [&](const Ipv4Address& a) {
                    return (!change.address || a.address == *change.address) &&
                           (!change.prefixLength || a.prefixLength == *change.prefixLength);
                });
            });
        if (!found)
            return "the interfaces do not show the new address";
    }
    if (change.gateway) {
        const auto gateways = client.GetNetworkDefaultGateway();
        if (!gateways.value)
            return "GetNetworkDefaultGateway: " + Describe(gateways.error);
        if (!Has(*gateways.value, *change.gateway))
            return "the default gateway is not " + *change.gateway;
    }
    if (change.dns) {
        const auto dns = client.GetDNS();
        if (!dns.value)
            return "GetDNS: " + Describe(dns.error);
        // Only manually set DNS servers count, so a server the camera learned from DHCP does not
        // confirm the change.
        if (!Has(dns.value->manual, *change.dns))
            return "the DNS server is not " + *change.dns;
    }
    if (change.httpPort) {
        const auto protocols = client.GetNetworkProtocols();
        if (!protocols.value)
            return "GetNetworkProtocols: " + Describe(protocols.error);
        const bool found =
            std::any_of(protocols.value->begin(), protocols.value->end(), [&](const NetworkProtocol& p) {
                return p.name == "HTTP" &&
                       std::find(p.ports.begin(), p.ports.end(), *change.httpPort) != p.ports.end();
            });
        if (!found)
            return "the HTTP port is not " + std::to_string(*change.httpPort);
    }
    return {};
}

// The camera's clock read at the client's URL, tried again while nothing answers there for up to
// kMoveWait: a camera opens its new port a moment after it answered at the old one.
CallError AwaitAnswer(DeviceClient& client) {
    const auto end = std::chrono::steady_clock::now() + kMoveWait;
    for (;;) {
        const auto clock = client.GetSystemDateAndTime();
        // Only an Unreachable result is retried, while success, a fault or a credential error
        // returns at once. The loop also stops when the next sleep would pass the deadline, and
        // then it returns the last Unreachable error.
        if (clock.error.kind != CallFailure::Unreachable ||
            std::chrono::steady_clock::now() + kMoveRetry > end)
            return clock.error;
        std::this_thread::sleep_for(kMoveRetry);
    }
}

} // namespace

OnvifSetter::OnvifSetter(CameraAddress camera, std::optional<Credentials> credentials, HttpLimits limits)
    : m_camera(camera), m_credentials(std::move(credentials)), m_limits(std::move(limits)) {}

OnvifSetResult OnvifSetter::Apply(const OnvifChange& change) {
    OnvifSetResult result;
    DeviceUrl url = DeviceServiceAt(m_camera.address, m_camera.port);
    DeviceClient client(m_camera.address, url, m_credentials, m_limits);
    // Records each call in order and sets failed from that call alone. It returns true to carry
    // on, so every caller returns result on false, and failed is still true when the run ends.
    auto step = [&result](const char* call, const CallError& error) {
        result.steps.push_back({call, error});
        result.failed = static_cast<bool>(error);
        return !result.failed;
    };

    // The interface to change, and the prefix it keeps when only the address is new.
    std::string token;
    std::optional<Ipv4Address> address;
    const bool toDhcp = change.dhcp.value_or(false);
    // dhcp given as false also counts as an address change: the interface becomes manual and keeps
    // its current address.
    const bool addressChange = change.address || change.prefixLength || change.dhcp;
    if (addressChange) {
        const auto interfaces = client.GetNetworkInterfaces();
        if (!step("GetNetworkInterfaces", interfaces.error))
            return result;
        if (interfaces.value->empty()) {
            step("GetNetworkInterfaces", {CallFailure::BadAnswer, "no network interface"});
            return result;
        }
        // Only the first interface listed is ever changed.
        const NetworkInterface& first = interfaces.value->front();
        token = first.token;
        if (!toDhcp) {
            // When DHCP is on, the current address comes from the lease, so turning DHCP off keeps
            // the leased address unless a new one is given.
            const std::vector<Ipv4Address>& current = first.dhcp ? first.fromDhcp : first.manual;
            Ipv4Address now = current.empty() ? Ipv4Address{} : current.front();
            address = Ipv4Address{change.address.value_or(now.address),
                                  change.prefixLength.value_or(now.prefixLength)};
        }
    }
    if (change.dns && !step("SetDNS", client.SetDNS({*change.dns}).error))
        return result;
    if (change.gateway &&
        !step("SetNetworkDefaultGateway", client.SetNetworkDefaultGateway({*change.gateway}).error))
        return result;
    if (change.httpPort) {
        auto protocols = client.GetNetworkProtocols();
        if (!step("GetNetworkProtocols", protocols.error))
            return result;
        // The camera's whole list is copied so that the other protocols go back as they are.
        std::vector<NetworkProtocol> wanted = *protocols.value;
        auto http =
            std::find_if(wanted.begin(), wanted.end(), [](const auto& p) { return p.name == "HTTP"; });
        if (http == wanted.end())
            http = wanted.insert(wanted.end(), NetworkProtocol{"HTTP", true, {}});
        http->enabled = true;
        http->ports = {*change.httpPort};
        if (!step("SetNetworkProtocols", client.SetNetworkProtocols(wanted).error))
            return result;
        url.port = static_cast<std::uint16_t>(*change.httpPort);
        // The camera carries on at its new port once it has moved there: wait for its clock there.
        client = DeviceClient(m_camera.address, url, m_credentials, m_limits);
        // If the camera never answers at the new port, the run ends here, before the address is
        // touched.
        if (!step("GetSystemDateAndTime", AwaitAnswer(client)))
            return result;
    }
    bool rebootNeeded = false;
    if (addressChange) {
        const auto set = client.SetNetworkInterfaces(token, address);
        if (!step("SetNetworkInterfaces", set.error))
            return result;
        rebootNeeded = *set.value;
    }
    if (rebootNeeded) {
        if (!step("SystemReboot", client.SystemReboot().error))
            return result;
        result.rebooted = true;
    }
    // With DHCP the new address is unknown, so newUrl stays empty.
    if (toDhcp)
        return result;
    if (address) {
        if (const auto camera = ParseCameraAddress(address->address))
            url.address = camera->address;
    }
    result.newUrl = url;
    return result;
}

// Each round reads the camera, and the loop sleeps round between tries. It stops before a sleep
// that would pass timeout: with a timeout of 5 s and a round of 1 s, that is up to six reads when
// the calls take no time.
std::string OnvifSetter::Verify(const DeviceUrl& url, const OnvifChange& change,
                                std::chrono::milliseconds timeout, std::chrono::milliseconds round) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    std::string last;
    for (;;) {
        // A new client each round: after a reboot the camera's clock is read again.
        DeviceClient client(url.address, url, m_credentials, m_limits);
        last = Difference(client, change);
        if (last.empty() || std::chrono::steady_clock::now() + round > end)
            return last;
        std::this_thread::sleep_for(round);
    }
}

} // namespace onvif
