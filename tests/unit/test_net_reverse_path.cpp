// Whether replies from outside the PC's subnets get past the reverse-path filter, decided from the
// filter's mode and the routes (the lab checks the same against the kernel).
#include <arpa/inet.h>

#include <gtest/gtest.h>

#include "platform/net/ReversePath.h"

namespace {

std::uint32_t Addr(const char* text) {
    std::uint32_t a = 0;
    inet_pton(AF_INET, text, &a);
    return a;
}

net::RouteRow Route(const char* ifname, const char* destination, const char* mask, bool gateway,
                    std::uint32_t metric = 0, bool reject = false) {
    return net::RouteRow{ifname, Addr(destination), Addr(mask), metric, gateway, reject};
}

const net::RouteRow kCameraSubnet = Route("eth0", "192.168.1.0", "255.255.255.0", false);
const net::RouteRow kWifiSubnet = Route("wlan0", "172.20.0.0", "255.255.255.0", false);
const net::RouteRow kDefaultViaWifi = Route("wlan0", "0.0.0.0", "0.0.0.0", true);
const net::RouteRow kDefaultViaCameras = Route("eth0", "0.0.0.0", "0.0.0.0", true);

TEST(ReversePath, DecisionTable) {
    struct Case {
        const char* name;
        int mode;
        std::vector<net::RouteRow> routes;
        bool arrive;
        const char* routeInterface;
    };
    const Case cases[] = {
        {"off drops nothing", 0, {kCameraSubnet}, true, ""},
        {"strict, default route by Wi-Fi", 1, {kCameraSubnet, kWifiSubnet, kDefaultViaWifi}, false, "wlan0"},
        {"strict, no route", 1, {kCameraSubnet}, false, ""},
        {"strict, default route by the camera cable", 1, {kCameraSubnet, kDefaultViaCameras}, true, "eth0"},
        {"loose, no route", 2, {kCameraSubnet}, false, ""},
        {"loose, default route by Wi-Fi", 2, {kCameraSubnet, kWifiSubnet, kDefaultViaWifi}, true, "wlan0"},
        {"loose, only an unreachable route",
         2,
         {kCameraSubnet, Route("*", "0.0.0.0", "0.0.0.0", false, 0, true)},
         false,
         ""},
        {"strict, a cheaper default by Wi-Fi wins",
         1,
         {kCameraSubnet, Route("eth0", "0.0.0.0", "0.0.0.0", true, 600),
          Route("wlan0", "0.0.0.0", "0.0.0.0", true, 100)},
         false,
         "wlan0"},
        {"strict, a VPN route to 10/8 takes part of the outside",
         1,
         {kCameraSubnet, kDefaultViaCameras, Route("tun0", "10.0.0.0", "255.0.0.0", true)},
         false,
         "eth0"},
    };
    for (const Case& c : cases) {
        const net::OutsideReplies r = net::DecideOutsideReplies("eth0", c.mode, c.routes);
        EXPECT_EQ(r.arrive, c.arrive) << c.name;
        EXPECT_EQ(r.mode, c.mode) << c.name;
        EXPECT_EQ(r.routeInterface, c.routeInterface) << c.name;
    }
}

TEST(ReversePath, LongestPrefixThenMetric) {
    const std::vector<net::RouteRow> routes = {
        kDefaultViaWifi, Route("eth1", "10.0.0.0", "255.0.0.0", true, 5),
        Route("eth2", "10.0.0.0", "255.0.0.0", true, 1), Route("eth3", "10.0.0.0", "255.255.0.0", true, 9)};
    EXPECT_EQ(net::RouteInterface(routes, Addr("10.0.1.1")), "eth3");
    EXPECT_EQ(net::RouteInterface(routes, Addr("10.1.0.1")), "eth2");
    EXPECT_EQ(net::RouteInterface(routes, Addr("8.8.8.8")), "wlan0");
    EXPECT_EQ(net::RouteInterface({}, Addr("8.8.8.8")), std::nullopt);
}

} // namespace
