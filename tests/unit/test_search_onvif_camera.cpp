// An ONVIF match becomes a row's record: the address the reply came from, the name scope or else the
// hardware scope, and the port of the XAddr on that address only.
#include <arpa/inet.h>

#include <gtest/gtest.h>

#include "search/OnvifCamera.h"

namespace {

TEST(OnvifCamera, RecordFromAMatch) {
    // In the first case the name scope's %20 comes out as a blank and wins over the hardware
    // scope; in the last, https, port 0, port 70000 and a non-numeric port are passed over, and an
    // XAddr without a path still counts.
    const struct {
        const char* name;
        std::vector<std::string> scopes;
        std::vector<std::string> xaddrs;
        const char* shownName;
        std::uint16_t port;
    } cases[] = {
        {"name and port",
         {"onvif://www.onvif.org/name/Front%20door", "onvif://www.onvif.org/hardware/NV-1"},
         {"http://10.0.0.5:8080/onvif/device_service"},
         "Front door",
         8080},
        {"no name: the hardware",
         {"onvif://www.onvif.org/hardware/NV-1"},
         {"http://10.0.0.5/onvif"},
         "NV-1",
         80},
        {"an XAddr on another host is not used", {}, {"http://203.0.113.7:9999/x"}, "", 80},
        {"a longer host that starts alike is another host", {}, {"http://10.0.0.55:9999/x"}, "", 80},
        {"the first XAddr on the address counts",
         {},
         {"http://203.0.113.7:1/x", "http://10.0.0.5:81/a", "http://10.0.0.5:82/b"},
         "",
         81},
        {"https and bad ports are skipped",
         {},
         {"https://10.0.0.5:443/x", "http://10.0.0.5:0/", "http://10.0.0.5:70000/", "http://10.0.0.5:8a/",
          "http://10.0.0.5:83"},
         "",
         83},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        onvif::DiscoveryMatch match;
        match.endpoint = "urn:uuid:1";
        match.scopes = c.scopes;
        match.xaddrs = c.xaddrs;
        const OnvifCamera camera = MakeOnvifCamera(match, inet_addr("10.0.0.5"));
        EXPECT_EQ(FieldText(camera.info.szIp), "10.0.0.5");
        EXPECT_EQ(FieldText(camera.info.szName), c.shownName);
        // A match carries no mask, so the field stays empty.
        EXPECT_EQ(FieldText(camera.info.szMask), "");
        EXPECT_EQ(HttpPort(camera.info), c.port);
        ASSERT_NE(camera.facts, nullptr);
        EXPECT_EQ(camera.facts->xaddrs, c.xaddrs) << "every XAddr is kept as sent";
        EXPECT_EQ(camera.facts->endpoint, "urn:uuid:1");
    }
}

} // namespace
