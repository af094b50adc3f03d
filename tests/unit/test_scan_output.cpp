// tavlin-scan's output: CSV quoting, table alignment by display width, UTF-8 read safely, and the
// documented field names and values of one record.
#include <cstring>

#include <gtest/gtest.h>

#include "platform/host/CodePage.h"
#include "scan/CameraFields.h"
#include "scan/CsvText.h"
#include "scan/ListCommand.h"
#include "scan/TextTable.h"

namespace {

TEST(ScanCsv, QuotesOnlyWhatNeedsQuoting) {
    const struct {
        const char* text;
        const char* field;
    } cases[] = {
        {"plain", "plain"},
        {"", ""},
        {"a,b", "\"a,b\""},
        {"say \"hi\"", "\"say \"\"hi\"\"\""},
        {"two\nlines", "\"two\nlines\""},
        {"cr\rhere", "\"cr\rhere\""},
        {"\xE5\x89\x8D\xE9\x97\xA8", "\xE5\x89\x8D\xE9\x97\xA8"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(scan::CsvField(c.text), c.field) << c.text;
    EXPECT_EQ(scan::CsvRecord({"a", "b,c", ""}), "a,\"b,c\",\r\n");
}

TEST(ScanText, InvalidUtf8BecomesReplacementCharacters) {
    const struct {
        std::string bytes;
        std::string text;
    } cases[] = {
        {"Kamera \xC5\xBC\xC3\xB3\xC5\x82w", "Kamera \xC5\xBC\xC3\xB3\xC5\x82w"},
        {"\xFF"
         "bad",
         "\xEF\xBF\xBD"
         "bad"},
        {"cut \xE5\x89", "cut \xEF\xBF\xBD"},
        {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},                 // overlong
        {"\xF0\x9F\x93\xB7", "\xF0\x9F\x93\xB7"},                 // outside the BMP
        {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"}, // a surrogate written as UTF-8
    };
    for (const auto& c : cases)
        EXPECT_EQ(host::ValidUtf8(c.bytes), c.text) << c.bytes;
}

TEST(ScanTable, ColumnsAlignByDisplayWidth) {
    EXPECT_EQ(scan::DisplayWidth("abc"), 3u);
    EXPECT_EQ(scan::DisplayWidth("\xE5\x89\x8D\xE9\x97\xA8"), 4u) << "two wide Chinese characters";
    EXPECT_EQ(scan::DisplayWidth("\xC5\xBC\xC3\xB3"), 2u);
    const std::string table =
        scan::FormatTable({{"NAME", "IP"}, {"\xE5\x89\x8D\xE9\x97\xA8", "10.0.0.5"}, {"ab", "x"}});
    EXPECT_EQ(table, "NAME  IP\n"
                     "\xE5\x89\x8D\xE9\x97\xA8  10.0.0.5\n"
                     "ab    x\n");
}

scan::FoundCamera DhCamera() {
    scan::FoundCamera camera;
    CameraInfo& info = camera.item.info;
    info = ZeroCameraInfo();
    SetFieldText(info.szIp, "10.0.0.5");
    SetFieldText(info.szMask, "255.255.255.0");
    SetFieldText(info.szGateway, "10.0.0.1");
    SetFieldText(info.szExtraAddr, "10.0.0.9");
    SetFieldText(info.szDns, "8.8.8.8");
    SetHttpPort(info, 65535);
    // A P2P identifier that fills its field: read no further than its width.
    std::memset(info.szP2pId, 'P', sizeof info.szP2pId);
    SetFieldText(info.szName, "Front, \"door\" \xFF");
    SetFieldText(info.szSysVersion, "67.1.61.0");
    SetFieldText(info.szAppVersion, "2.1.0.3");
    SetFieldText(info.szUser, "admin");
    SetFieldText(info.szPassword, "secret");
    info.bDhcp = 1;
    camera.item.nSlot = 1;
    camera.item.bSubnetMatch = 1;
    camera.item.bDhProtocol = 1;
    camera.label = "H";
    camera.interfaceName = "eth1";
    camera.interfaceAddress = "10.0.0.1";
    return camera;
}

TEST(ScanFields, JsonCarriesEveryFieldUnderItsDocumentedName) {
    const nlohmann::ordered_json j = scan::CameraJson(DhCamera());
    const nlohmann::ordered_json expected = {
        {"protocol", "dh"},
        {"label", "H"},
        {"name", "Front, \"door\" \xEF\xBF\xBD"},
        {"ip", "10.0.0.5"},
        {"port", 65535},
        {"mask", "255.255.255.0"},
        {"gateway", "10.0.0.1"},
        {"dns", "8.8.8.8"},
        {"extra_address", "10.0.0.9"},
        {"dhcp", true},
        {"p2p_id", std::string(32, 'P')},
        {"sys_version", "67.1.61.0"},
        {"app_version", "2.1.0.3"},
        {"user", "admin"},
        {"password_set", true},
        {"subnet_match", true},
        {"slot", 1},
        {"interface", "eth1"},
        {"interface_address", "10.0.0.1"},
    };
    EXPECT_EQ(j, expected) << j.dump(2);
    EXPECT_EQ(j.dump().find("secret"), std::string::npos) << "the camera's password is never printed";
}

TEST(ScanFields, CsvHasTheJsonNamesAsHeaderAndQuotesTheName) {
    const std::string csv = scan::FormatCameras({DhCamera()}, scan::ListFormat::Csv);
    const std::size_t end = csv.find("\r\n");
    ASSERT_NE(end, std::string::npos);
    EXPECT_EQ(csv.substr(0, end), "protocol,label,name,ip,port,mask,gateway,dns,extra_address,dhcp,p2p_id,"
                                  "sys_version,app_version,user,password_set,subnet_match,slot,interface,"
                                  "interface_address");
    EXPECT_NE(csv.find(",\"Front, \"\"door\"\" \xEF\xBF\xBD\",10.0.0.5,65535,"), std::string::npos) << csv;
    EXPECT_EQ(scan::FormatCameras({}, scan::ListFormat::Json), "[]\n");
}

} // namespace
