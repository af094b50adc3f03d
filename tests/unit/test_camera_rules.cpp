/*
 * Unit tests for the free functions of CameraRules. ModelLabel picks a column label from the
 * system version and the protocol, and SubnetMatch tests a camera's address, and its mask where it
 * has one, against a host interface table. The other functions build the name column text, the
 * address column text and the web page URL. Each test starts from a zeroed CameraInfo and fills
 * fields with SetFieldText, or with memset or memcpy where a field must have no NUL. It then runs
 * table-driven cases against the expected results.
 */
#include <cstring>

#include <arpa/inet.h>

#include <gtest/gtest.h>

#include "cameras/CameraRules.h"

namespace {

// Only the address and the mask; version and name stay zeroed.
CameraInfo Camera(const char* ip, const char* mask) {
    CameraInfo info = ZeroCameraInfo();
    SetFieldText(info.szIp, ip);
    SetFieldText(info.szMask, mask);
    return info;
}

// inet_addr gives network byte order, as the model's host hook also uses.
net::IpAddrRow Row(const char* addr, const char* mask) {
    net::IpAddrRow row{};
    row.dwAddr = inet_addr(addr);
    row.dwMask = inet_addr(mask);
    return row;
}

// dwNumEntries is kept equal to the vector's size.
net::IpAddrTable Table(std::initializer_list<net::IpAddrRow> rows) {
    net::IpAddrTable t;
    t.table = rows;
    t.dwNumEntries = static_cast<std::uint32_t>(t.table.size());
    return t;
}

} // namespace

TEST(CameraRules, ModelLabel) {
    // According to the cases, DH gives "H" for versions 67.1.61 and above (a leading blank is
    // accepted) and "J" for lower, malformed, negative or overflowing versions. MO_I always gives
    // "AJ" and ONVIF always gives "ONVIF".
    constexpr CameraProtocol D = CameraProtocol::Dh, M = CameraProtocol::Moi, O = CameraProtocol::Onvif;
    struct Case {
        const char* version;
        CameraProtocol protocol;
        const char* label;
    } cases[] = {
        {"67.1.61.0", D, "H"},  {"67.1.60.0", D, "J"},
        {"66.1.99.0", D, "J"},  {"67.1.100.2", D, "H"},
        {"67.1.61.0", M, "AJ"}, {"", M, "AJ"},
        {"", D, "J"},           {"67", D, "J"},
        {"67.1", D, "J"},       {"67.1.61", D, "H"},
        {" 67.1.61.9", D, "H"}, {"x67.1.61.0", D, "J"},
        {"67.1.-5.0", D, "J"},  {"67.1.61.0", O, "ONVIF"},
        {"", O, "ONVIF"},       {"99999999999999999999.1.61.0", D, "J"},
    };
    for (const Case& c : cases) {
        CameraInfo info = ZeroCameraInfo();
        SetFieldText(info.szSysVersion, c.version);
        EXPECT_STREQ(ModelLabel(info, c.protocol), c.label)
            << c.version << " protocol=" << ProtocolKey(c.protocol);
    }
}

TEST(CameraRules, ModelLabelReadsNoFurtherThanTheField) {
    CameraInfo info = ZeroCameraInfo();
    // Both fields are filled with digits and no NUL, so the label must come from the field's own
    // bytes alone.
    std::memset(info.szSysVersion, '6', sizeof info.szSysVersion); // no NUL in the field
    std::memset(info.szAppVersion, '7', sizeof info.szAppVersion);
    EXPECT_STREQ(ModelLabel(info, CameraProtocol::Dh), "J");
}

TEST(CameraRules, SubnetMatch) {
    // The cases show that the camera's mask must equal an interface's mask and the networks must
    // be equal.
    const net::IpAddrTable host = Table({Row("127.0.0.1", "255.0.0.0"), Row("10.0.0.1", "255.255.255.0")});
    struct Case {
        const char* ip;
        const char* mask;
        int match;
    } cases[] = {
        {"10.0.0.5", "255.255.255.0", 1},
        {"10.0.0.5", "255.255.0.0", 0}, // no interface has that mask
        {"10.0.1.5", "255.255.255.0", 0},
        {"127.0.0.2", "255.0.0.0", 1}, // loopback counts like any row
        {"garbage", "255.255.255.0", 0},
        {"", "", 0},
        // Text after a blank is no longer ignored: such an address is no local camera's.
        {"10.0.0.5\t@x.i", "255.255.255.0", 0},
        {"10.0.0.5 ", "255.255.255.0", 0},
        {"10.0.0.5", "255.255.255.0 x", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SubnetMatch(Camera(c.ip, c.mask), &host), c.match) << c.ip << "/" << c.mask;

    // An empty table that was read gives 0.
    const net::IpAddrTable empty;
    EXPECT_EQ(SubnetMatch(Camera("10.0.0.5", "255.255.255.0"), &empty), 0);
    // A null table, meaning the read failed, gives 1.
    EXPECT_EQ(SubnetMatch(Camera("10.0.0.5", "255.255.255.0"), nullptr), 1) << "unreadable table: in subnet";
}

// An ONVIF camera tells no netmask: its address alone is tested against each interface's network.
TEST(CameraRules, SubnetMatchOfAnOnvifCamera) {
    const net::IpAddrTable host = Table({Row("127.0.0.1", "255.0.0.0"), Row("10.0.0.1", "255.255.255.0")});
    const struct {
        const char* ip;
        int match;
    } cases[] = {{"10.0.0.5", 1}, {"10.0.0.255", 1}, {"10.0.1.5", 0},  {"127.9.9.9", 1},
                 {"garbage", 0},  {"", 0},           {"10.0.0.5 x", 0}};
    for (const auto& c : cases) {
        // Under ONVIF the empty mask is ignored; the same record under DH gives 0.
        EXPECT_EQ(SubnetMatch(Camera(c.ip, ""), CameraProtocol::Onvif, &host), c.match) << c.ip;
        EXPECT_EQ(SubnetMatch(Camera(c.ip, ""), CameraProtocol::Dh, &host), 0) << c.ip << ": DH needs a mask";
    }
    EXPECT_EQ(SubnetMatch(Camera("10.9.9.9", ""), CameraProtocol::Onvif, nullptr), 1) << "unreadable table";
}

TEST(CameraRules, NameColumnText) {
    struct Case {
        std::string utf8;
        std::string local; // GB18030
    } cases[] = {
        {"Front door", "Front door"},
        {"", ""},
        {"\xE5\x89\x8D\xE9\x97\xA8", "\xC7\xB0\xC3\xC5"}, // Chinese: GB18030 two-byte codes
        {"Kamera \xC5\xBC\xC3\xB3\xC5\x82w",
         "Kamera \x81\x30\x97\x34\xA8\xAE\x81\x30\x92\x30w"}, // Polish letters: four-byte codes
        {"?Name", "Name"},                                    // one leading '?' goes
        {"??Name", "?Name"},
        {"a\xFF"
         "b",
         "a\x84\x31\xA4\x37"
         "b"}, // invalid byte: U+FFFD, rest kept
    };
    for (const Case& c : cases) {
        CameraInfo info = ZeroCameraInfo();
        SetFieldText(info.szName, c.utf8);
        // The cases expect UTF-8 converted to GB18030, one leading '?' dropped, and an invalid
        // byte replaced while the rest is kept.
        EXPECT_EQ(NameColumnText(info), c.local) << c.utf8;
    }
}

TEST(CameraRules, NameWithoutNulIsCutAtItsWidth) {
    CameraInfo info = ZeroCameraInfo();
    std::memset(info.szName, 'n', sizeof info.szName);
    std::memset(info.szSysVersion, 'v', sizeof info.szSysVersion);
    // The name stops at the 80-byte width of szName.
    EXPECT_EQ(NameColumnText(info), std::string(80, 'n'));
}

TEST(CameraRules, AddressColumnShowsThePortUnsigned) {
    CameraInfo info = Camera("10.0.0.5", "255.255.255.0");
    // 65535 appears as 65535, not as a negative number.
    SetHttpPort(info, 65535);
    EXPECT_EQ(AddressColumnText(info), "10.0.0.5:65535");
    SetHttpPort(info, 8080);
    EXPECT_EQ(AddressColumnText(info), "10.0.0.5:8080");
    const auto* bytes = reinterpret_cast<const unsigned char*>(&info);
    // The port is stored low byte first: 8080 = 0x1F90.
    EXPECT_EQ(bytes[86], 0x90);
    EXPECT_EQ(bytes[87], 0x1F);
}

TEST(CameraRules, WebPageUrlNamesOnlyTheAddressItParsesTo) {
    const struct {
        const char* ip;
        std::uint16_t port;
        const char* url; // nullptr: nothing is opened
    } cases[] = {
        {"192.168.7.9", 80, "http://192.168.7.9:80"},
        {"10.9.9.9", 65535, "http://10.9.9.9:65535"},
        {"192.168.001.010", 8080, "http://192.168.1.10:8080"},
        {"192.168.7.9\t@x.i", 80, nullptr},
        {"192.168.7.9 @x.i", 80, nullptr},
        {"192.168.7.9@x.i", 80, nullptr},
        {"x.i", 80, nullptr},
        {"", 80, nullptr},
        {"192.168.7.9/#", 80, nullptr},
        {"1.2.3", 80, nullptr},
        {"0x7f.0.0.1", 80, nullptr},
    };
    for (const auto& c : cases) {
        CameraInfo info = Camera(c.ip, "255.255.255.0");
        SetHttpPort(info, c.port);
        // No value at all means nothing is opened, as the cases with nullptr expect.
        const std::optional<std::string> url = WebPageUrl(info);
        if (c.url == nullptr)
            EXPECT_FALSE(url.has_value()) << c.ip << " gave " << url.value_or("");
        else
            EXPECT_EQ(url.value_or("(none)"), c.url) << c.ip;
    }
    CameraInfo full = ZeroCameraInfo();
    // The address field is filled to its 16 bytes with no NUL.
    std::memcpy(full.szIp, "1.2.3.4.5.6.7.89", 16); // fills its width, no NUL
    EXPECT_FALSE(WebPageUrl(full).has_value());
}
