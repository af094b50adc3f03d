#include <cstring>
#include <vector>

#include <arpa/inet.h>

#include <gtest/gtest.h>

#include "cameras/CameraModel.h"
#include "config/ApplySettings.h"
#include "config/HandedOutAddresses.h"
#include "config/IpMatch.h"

TEST(IpMatch, HostNumberOf) {
    struct Case {
        const char* ip;
        bool ok;
        int host;
    } cases[] = {
        {"192.168.1.13", true, 13}, {"10.0.0.255", true, 255}, {"1..2.3.4", true, 4},
        {"1.2.3", false, 0},        {"1.2.3.4.5", false, 0},   {"", false, 0},
        {"1.2.3.300", false, 0},    {"1.2.3.-1", false, 0},    {"1.2.3.x", true, 0},
    };
    for (const Case& c : cases) {
        int host = -7;
        EXPECT_EQ(HostNumberOf(c.ip, host), c.ok) << c.ip;
        if (c.ok) {
            EXPECT_EQ(host, c.host) << c.ip;
        }
    }
}

TEST(IpMatch, ChooseHostNumber) {
    const LocalNetwork slash24{{192, 168, 1, 20}, {255, 255, 255, 0}};
    TakenHostNumbers taken;
    EXPECT_EQ(ChooseHostNumber(taken, slash24), 10);
    taken.set(10).set(11).set(13);
    EXPECT_EQ(ChooseHostNumber(taken, slash24), 12);
    for (int h = 0; h < 256; ++h)
        taken.set(static_cast<std::size_t>(h));
    taken.reset(255).reset(5);
    EXPECT_EQ(ChooseHostNumber(taken, slash24), -1) << "0..9 and 255 are never given";
    taken.reset(254);
    EXPECT_EQ(ChooseHostNumber(taken, slash24), 254);
}

// The camera joins the PC's network whatever its mask: past /24 only that network's own host numbers
// are given, never its gateway; /24 and shorter give what they always gave.
TEST(IpMatch, ChooseHostNumberStaysInsideTheNetwork) {
    struct Case {
        std::array<std::uint8_t, 4> address;
        std::array<std::uint8_t, 4> mask;
        std::vector<int> taken;
        int expected;
    } cases[] = {
        {{192, 168, 1, 20}, {255, 255, 255, 0}, {}, 10},
        {{192, 168, 1, 200}, {255, 255, 255, 0}, {10, 11}, 12},
        {{172, 16, 4, 9}, {255, 255, 0, 0}, {10}, 11},
        {{10, 1, 2, 3}, {255, 0, 0, 0}, {}, 10},
        {{192, 168, 1, 200}, {255, 255, 255, 128}, {}, 130}, // .128/25: 130..254, 129 the gateway
        {{192, 168, 1, 200}, {255, 255, 255, 128}, {130, 131}, 132},
        {{192, 168, 1, 20}, {255, 255, 255, 128}, {10}, 11},     // .0/25: 2..126
        {{192, 168, 1, 130}, {255, 255, 255, 192}, {}, 130},     // .128/26: 130..190
        {{192, 168, 1, 100}, {255, 255, 255, 224}, {}, 98},      // .96/27: 98..126
        {{192, 168, 1, 40}, {255, 255, 255, 240}, {33, 34}, 35}, // .32/28: 34..46
        {{192, 168, 1, 250}, {255, 255, 255, 248}, {}, 250},     // .248/29: 250..254
        {{192, 168, 1, 250}, {255, 255, 255, 248}, {250, 251, 252, 253, 254}, -1},
        {{192, 168, 1, 5}, {255, 255, 255, 248}, {}, -1},    // .0/29: 2..6, all below 10
        {{192, 168, 1, 14}, {255, 255, 255, 252}, {14}, -1}, // .12/30: 13 the gateway, 14 the PC
    };
    for (const Case& c : cases) {
        TakenHostNumbers taken;
        for (int h : c.taken)
            taken.set(static_cast<std::size_t>(h));
        const LocalNetwork local{c.address, c.mask};
        EXPECT_EQ(ChooseHostNumber(taken, local), c.expected)
            << int(c.address[3]) << " mask ." << int(c.mask[3]) << " taken " << c.taken.size();
    }
    // Every choice on every mask from /24 to /30 lies inside the network and is neither its network,
    // its broadcast address nor its gateway.
    for (int bits = 24; bits <= 30; ++bits) {
        const int maskLast = (0xFF << (32 - bits)) & 0xFF;
        for (int pc = 0; pc < 256; ++pc) {
            TakenHostNumbers taken;
            taken.set(static_cast<std::size_t>(pc));
            const LocalNetwork local{{192, 168, 1, static_cast<std::uint8_t>(pc)},
                                     {255, 255, 255, static_cast<std::uint8_t>(maskLast)}};
            const int h = ChooseHostNumber(taken, local);
            if (h < 0)
                continue;
            EXPECT_EQ(h & maskLast, pc & maskLast) << "/" << bits << " pc ." << pc;
            EXPECT_NE(h, pc & maskLast);
            EXPECT_NE(h, (pc & maskLast) | (~maskLast & 0xFF));
            EXPECT_NE(h, pc);
            EXPECT_NE(h, GatewayHostNumber(local));
        }
    }
}

// The gateway is the network's .1 up to /24, as it always was; past /24 the first host of the
// camera's new network, which .1 may lie outside of.
TEST(IpMatch, GatewayIsTheFirstHostOfTheCamerasNetwork) {
    struct Case {
        std::array<std::uint8_t, 4> address;
        std::array<std::uint8_t, 4> mask;
        const char* gateway;
    } cases[] = {
        {{192, 168, 1, 20}, {255, 255, 255, 0}, "192.168.1.1"},
        {{192, 168, 1, 200}, {255, 255, 255, 0}, "192.168.1.1"},
        {{172, 16, 5, 20}, {255, 255, 0, 0}, "172.16.5.1"}, // the third number stays the PC's, as always
        {{10, 1, 2, 3}, {255, 0, 0, 0}, "10.1.2.1"},
        {{192, 168, 1, 200}, {255, 255, 255, 128}, "192.168.1.129"},
        {{192, 168, 1, 20}, {255, 255, 255, 128}, "192.168.1.1"},
        {{192, 168, 1, 130}, {255, 255, 255, 192}, "192.168.1.129"},
        {{192, 168, 1, 40}, {255, 255, 255, 240}, "192.168.1.33"},
        {{192, 168, 1, 250}, {255, 255, 255, 248}, "192.168.1.249"},
    };
    for (const Case& c : cases) {
        const LocalNetwork local{c.address, c.mask};
        const int host = ChooseHostNumber(TakenHostNumbers{}.set(c.address[3]), local);
        ASSERT_GE(host, 0) << c.gateway;
        CameraInfo info = ZeroCameraInfo();
        RewriteForIpMatch(info, local, host);
        EXPECT_EQ(FieldText(info.szGateway), c.gateway)
            << "PC ." << int(c.address[3]) << " mask ." << int(c.mask[3]);
        EXPECT_NE(FieldText(info.szGateway), FieldText(info.szIp));
    }
}

TEST(IpMatch, LocalNetworkOfTableRowOrFallback) {
    net::IpAddrTable table;
    table.table.push_back({inet_addr("127.0.0.1"), 1, inet_addr("255.0.0.0"), 0, 0, 0, 0});
    table.table.push_back({inet_addr("192.168.1.20"), 2, inet_addr("255.255.255.0"), 0, 0, 0, 0});
    table.dwNumEntries = 2;
    const LocalNetwork local = LocalNetworkOf(&table, 1);
    EXPECT_EQ(local.address, (std::array<std::uint8_t, 4>{192, 168, 1, 20}));
    EXPECT_EQ(local.netmask, (std::array<std::uint8_t, 4>{255, 255, 255, 0}));
    for (const LocalNetwork& fallback : {LocalNetworkOf(&table, 2), LocalNetworkOf(nullptr, 0)}) {
        EXPECT_EQ(fallback.address, (std::array<std::uint8_t, 4>{192, 168, 1, 1}));
        EXPECT_EQ(fallback.netmask, (std::array<std::uint8_t, 4>{255, 255, 255, 0}));
    }
}

TEST(IpMatch, RewriteTouchesOnlyTheMovedFields) {
    CameraInfo info;
    std::memset(&info, 0x5A, sizeof info); // every byte the camera sent, no NULs anywhere
    const CameraInfo before = info;
    RewriteForIpMatch(info, LocalNetwork{{192, 168, 1, 20}, {255, 255, 255, 0}}, 12);
    EXPECT_EQ(FieldText(info.szIp), "192.168.1.12");
    EXPECT_EQ(FieldText(info.szMask), "255.255.255.0");
    EXPECT_EQ(FieldText(info.szGateway), "192.168.1.1");
    EXPECT_EQ(FieldText(info.szUser), "admin");
    EXPECT_EQ(FieldText(info.szPassword), "");
    EXPECT_EQ(info.bDhcp, 0);
    // Fields cleared over their whole width before writing.
    EXPECT_EQ(info.szIp[15], 0);
    EXPECT_EQ(info.szPassword[31], 0);
    // Everything else as the camera reported it.
    EXPECT_EQ(0, std::memcmp(info.szExtraAddr, before.szExtraAddr, sizeof info.szExtraAddr));
    EXPECT_EQ(0, std::memcmp(info.szDns, before.szDns, sizeof info.szDns));
    EXPECT_EQ(0, std::memcmp(&info.abReserved1, &before.abReserved1, 8)); // reserved + port
    EXPECT_EQ(0, std::memcmp(info.szP2pId, before.szP2pId, 32 + 80 + 16 + 16));
    EXPECT_EQ(info.byReserved2, before.byReserved2);
    EXPECT_EQ(0, std::memcmp(info.abReserved3, before.abReserved3, sizeof info.abReserved3));
}

TEST(ApplySettings, CopiesTheEightEditedFieldsOnly) {
    CameraInfo item;
    std::memset(&item, 0x41, sizeof item);
    const CameraInfo before = item;
    CameraInfo record = ZeroCameraInfo();
    SetFieldText(record.szIp, "192.168.1.10");
    SetFieldText(record.szMask, "255.255.255.0");
    SetFieldText(record.szGateway, "192.168.1.1");
    SetFieldText(record.szDns, "192.168.1.2");
    SetFieldText(record.szUser, "operator");
    SetFieldText(record.szPassword, "secret");
    SetHttpPort(record, 4464);
    record.bDhcp = 1;
    std::memset(record.szName, 'x', 10); // not an edited field: must not travel

    ApplyEditedFields(item, record);
    EXPECT_EQ(FieldText(item.szIp), "192.168.1.10");
    EXPECT_EQ(FieldText(item.szDns), "192.168.1.2");
    EXPECT_EQ(FieldText(item.szUser), "operator");
    EXPECT_EQ(FieldText(item.szPassword), "secret");
    EXPECT_EQ(HttpPort(item), 4464);
    EXPECT_EQ(item.bDhcp, 1);
    EXPECT_EQ(item.szIp[15], 0) << "old bytes after the new text are cleared";
    EXPECT_EQ(0, std::memcmp(item.szExtraAddr, before.szExtraAddr, 16));
    EXPECT_EQ(0, std::memcmp(item.abReserved1, before.abReserved1, 6));
    EXPECT_EQ(0, std::memcmp(item.szP2pId, before.szP2pId, 32 + 80 + 16 + 16));
    EXPECT_EQ(0, std::memcmp(item.abReserved3, before.abReserved3, 22));
}

TEST(IpMatch, HandedOutAddressesCountUntilACameraAnswers) {
    HandedOutAddresses handedOut;
    TakenHostNumbers taken;
    handedOut.MarkTaken(taken);
    EXPECT_TRUE(taken.none());

    handedOut.Remember("192.168.1.10");
    handedOut.Remember("192.168.2.11");
    handedOut.Remember("192.168.1.10");
    EXPECT_EQ(handedOut.Count(), 2u);
    handedOut.MarkTaken(taken);
    EXPECT_TRUE(taken.test(10));
    EXPECT_TRUE(taken.test(11)) << "only the host number counts, as for listed cameras";
    EXPECT_EQ(ChooseHostNumber(taken, LocalNetwork{{192, 168, 1, 20}, {255, 255, 255, 0}}), 12);

    // An answer from another text of the same address is another camera's: texts are compared.
    handedOut.Answered("192.168.001.010");
    handedOut.Answered("10.0.0.5");
    EXPECT_EQ(handedOut.Count(), 2u);
    handedOut.Answered("192.168.1.10");
    EXPECT_EQ(handedOut.Count(), 1u);
    taken.reset();
    handedOut.MarkTaken(taken);
    EXPECT_FALSE(taken.test(10)) << "the camera answers from it: a listed camera holds it now";
    EXPECT_TRUE(taken.test(11));
}

TEST(IpMatch, TakenNumbersComeFromInSubnetRowsAndThePc) {
    // The host: 192.168.1.20/24 and 172.16.0.1/24.
    CameraModel cameras(
        {{}, [](net::IpAddrTable& table) {
             table.table.push_back({inet_addr("192.168.1.20"), 2, inet_addr("255.255.255.0"), 0, 0, 0, 0});
             table.table.push_back({inet_addr("172.16.0.1"), 3, inet_addr("255.255.255.0"), 0, 0, 0, 0});
             return true;
         }});
    const LocalNetwork local{{192, 168, 1, 10}, {255, 255, 255, 0}};
    // Listed, waiting for their rows (the window behind), or some of each: the same numbers.
    for (const std::size_t listed : {std::size_t{0}, std::size_t{2}, std::size_t{4}}) {
        SCOPED_TRACE(listed);
        cameras.Clear();
        for (const char* ip : {"192.168.1.11", "10.0.0.12", "172.16.0.13", "192.168.1.bad"}) {
            CameraInfo info = ZeroCameraInfo();
            SetFieldText(info.szIp, ip);
            SetFieldText(info.szMask, "255.255.255.0");
            cameras.Submit(info, 0, CameraProtocol::Dh);
        }
        ASSERT_EQ(cameras.AddWaiting(listed), listed);
        const TakenHostNumbers taken = TakenHostNumbersOf(cameras, local);
        EXPECT_TRUE(taken.test(10)) << "the PC's own address";
        EXPECT_TRUE(taken.test(11));
        EXPECT_FALSE(taken.test(12)) << "a camera outside the subnets takes no number";
        EXPECT_TRUE(taken.test(13)) << "an in-subnet camera on another interface does";
        EXPECT_EQ(taken.count(), 3u);
        EXPECT_EQ(ChooseHostNumber(taken, local), 12);
    }

    net::IpAddrTable table;
    table.table.push_back({inet_addr("127.0.0.1"), 1, inet_addr("255.0.0.0"), 0, 0, 0, 0});
    table.table.push_back({inet_addr("192.168.1.20"), 2, inet_addr("255.255.255.0"), 0, 0, 0, 0});
    const std::uint32_t rowIndex[5] = {1, 0, 0, 0, 0};
    EXPECT_EQ(LocalNetworkOfSlot(&table, rowIndex, 0).address,
              (std::array<std::uint8_t, 4>{192, 168, 1, 20}));
    EXPECT_EQ(LocalNetworkOfSlot(&table, rowIndex, 7).address, (std::array<std::uint8_t, 4>{127, 0, 0, 1}))
        << "a slot outside 0..4 takes row 0";
}
