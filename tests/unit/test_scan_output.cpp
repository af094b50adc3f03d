// tavlin-scan's output: CSV quoting, table alignment by display width, UTF-8 read safely, the
// documented field names and values of one record, and hostile camera texts through every output.
#include <algorithm>
#include <cstring>
#include <sstream>

#include <gtest/gtest.h>

#include "platform/host/CodePage.h"
#include "scan/CameraChange.h"
#include "scan/CameraFields.h"
#include "scan/CsvText.h"
#include "scan/ExplainCommand.h"
#include "scan/JsonOutput.h"
#include "scan/ListCommand.h"
#include "scan/TextTable.h"

namespace {

// Each case pairs a text with its expected field. A field is wrapped in double quotes only when it
// holds a comma, a double quote, CR or LF, and an inner quote is doubled, so say "hi" becomes "say
// ""hi""". Empty text and multibyte UTF-8 pass through unchanged.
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
    // CsvRecord joins the quoted fields with commas and ends the record with CR LF. The trailing
    // empty field therefore leaves a bare comma right before the CR LF.
    EXPECT_EQ(scan::CsvRecord({"a", "b,c", ""}), "a,\"b,c\",\r\n");
}

// A cell that starts with =, +, -, @, tab or CR gets an apostrophe in front. The same characters
// later in the cell, an empty cell, or a cell already starting with an apostrophe stay as they
// are.
TEST(ScanCsv, ACellThatASpreadsheetWouldRunIsMarkedAsText) {
    const struct {
        const char* text;
        const char* cell;
    } cases[] = {
        {"=1+1", "'=1+1"},        {"+1", "'+1"},          {"-1", "'-1"}, {"@SUM(A1)", "'@SUM(A1)"},
        {"\tx", "'\tx"},          {"\rx", "'\rx"},        {"", ""},      {"a=b+c-d@e", "a=b+c-d@e"},
        {"10.0.0.5", "10.0.0.5"}, {"'quoted", "'quoted"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(scan::CsvTextCell(c.text), c.cell) << c.text;
}

// ValidUtf8 keeps well-formed sequences, including four-byte ones, and writes U+FFFD (EF BF BD)
// for what is ill-formed. A cut three-byte sequence gives one replacement, the overlong pair gives
// two (one per byte), and the encoded surrogate gives three.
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

// Width is counted in terminal columns, not bytes. The two six-byte Chinese characters take two
// columns each (4), and the two-byte Polish letters take one each (2).
TEST(ScanTable, ColumnsAlignByDisplayWidth) {
    EXPECT_EQ(scan::DisplayWidth("abc"), 3u);
    EXPECT_EQ(scan::DisplayWidth("\xE5\x89\x8D\xE9\x97\xA8"), 4u) << "two wide Chinese characters";
    EXPECT_EQ(scan::DisplayWidth("\xC5\xBC\xC3\xB3"), 2u);
    // Each column but the last is padded to its widest cell plus two spaces. Here NAME, the
    // Chinese pair and "ab" are 4, 4 and 2 columns wide, so IP starts at column 6 and "ab" gets
    // four spaces. The last column is not padded.
    const std::string table =
        scan::FormatTable({{"NAME", "IP"}, {"\xE5\x89\x8D\xE9\x97\xA8", "10.0.0.5"}, {"ab", "x"}});
    EXPECT_EQ(table, "NAME  IP\n"
                     "\xE5\x89\x8D\xE9\x97\xA8  10.0.0.5\n"
                     "ab    x\n");
    // The ESC byte is shown as \e and 0xFF as \xff. Width is measured on that shown form: "a\e[2J"
    // is 6 columns, so IP moves to column 8.
    EXPECT_EQ(scan::FormatTable({{"NAME", "IP"}, {"a\x1B[2J", "x"}, {"\xFF", "y"}}), "NAME    IP\n"
                                                                                     "a\\e[2J  x\n"
                                                                                     "\\xff    y\n")
        << "cells are shown escaped, and aligned by what is shown";
}

// Builds a DH record with every field set, which the later tests reuse. The name holds a comma,
// double quotes and the invalid byte 0xFF, so each output's quoting and UTF-8 handling show in one
// place.
scan::FoundCamera DhCamera() {
    scan::FoundCamera camera;
    CameraInfo& info = camera.item.info;
    info = ZeroCameraInfo();
    SetFieldText(info.szIp, "10.0.0.5");
    SetFieldText(info.szMask, "255.255.255.0");
    SetFieldText(info.szGateway, "10.0.0.1");
    SetFieldText(info.szExtraAddr, "10.0.0.9");
    SetFieldText(info.szDns, "8.8.8.8");
    // 65535 is the largest 16-bit port, so a narrower or signed reading of the port would show in
    // the outputs.
    SetHttpPort(info, 65535);
    // A P2P identifier that fills its field: read no further than its width.
    std::memset(info.szP2pId, 'P', sizeof info.szP2pId);
    SetFieldText(info.szName, "Front, \"door\" \xFF");
    SetFieldText(info.szSysVersion, "67.1.61.0");
    SetFieldText(info.szAppVersion, "2.1.0.3");
    SetFieldText(info.szUser, "admin");
    // The password is set to a known word so tests can search every output for it.
    SetFieldText(info.szPassword, "secret");
    info.bDhcp = 1;
    // The slot and interface appear again in explain's line "(DH, slot 1 on eth1)".
    camera.item.nSlot = 1;
    camera.item.bSubnetMatch = 1;
    camera.item.eProtocol = CameraProtocol::Dh;
    camera.label = "H";
    camera.interfaceName = "eth1";
    camera.interfaceAddress = "10.0.0.1";
    return camera;
}

// ordered_json compares objects member by member in order, so this also pins the documented key
// order. The name's 0xFF becomes U+FFFD, and the password appears only as password_set. The five
// ONVIF keys are empty for a DH camera.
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
        {"endpoint", ""},
        {"xaddrs", ""},
        {"scopes", ""},
        {"hardware", ""},
        {"location", ""},
    };
    EXPECT_EQ(j, expected) << j.dump(2);
    // The whole dump is searched, so the password word may not appear under any key.
    EXPECT_EQ(j.dump().find("secret"), std::string::npos) << "the camera's password is never printed";
}

// The header is the JSON key list in the same order, and it ends at the first CR LF.
TEST(ScanFields, CsvHasTheJsonNamesAsHeaderAndQuotesTheName) {
    const std::string csv = scan::FormatCameras({DhCamera()}, scan::ListFormat::Csv);
    const std::size_t end = csv.find("\r\n");
    ASSERT_NE(end, std::string::npos);
    EXPECT_EQ(csv.substr(0, end), "protocol,label,name,ip,port,mask,gateway,dns,extra_address,dhcp,p2p_id,"
                                  "sys_version,app_version,user,password_set,subnet_match,slot,interface,"
                                  "interface_address,endpoint,xaddrs,scopes,hardware,location");
    // Unlike JSON, CSV shows 0xFF escaped as \xff. The comma and the quotes force quoting, with
    // each inner quote doubled, and the ip and port follow in header order.
    EXPECT_NE(csv.find(",\"Front, \"\"door\"\" \\xff\",10.0.0.5,65535,"), std::string::npos) << csv;
    // An empty list in JSON is an empty array followed by a newline.
    EXPECT_EQ(scan::FormatCameras({}, scan::ListFormat::Json), "[]\n");
}

// An ONVIF camera's facts ride beside its record: JSON carries them exact (invalid UTF-8 as U+FFFD),
// CSV shows them escaped and guarded, and its identity is its endpoint reference.
TEST(ScanFields, OnvifFactsInEveryOutput) {
    scan::FoundCamera camera;
    camera.item.info = ZeroCameraInfo();
    SetFieldText(camera.item.info.szIp, "10.0.0.5");
    SetHttpPort(camera.item.info, 80);
    camera.item.eProtocol = CameraProtocol::Onvif;
    camera.label = "ONVIF";
    // The ONVIF facts live in a shared OnvifFacts object hung on the camera, not in the
    // fixed-width CameraInfo record.
    auto facts = std::make_shared<OnvifFacts>();
    facts->endpoint = "urn:uuid:abc";
    // Lists become one JSON string, each item joined to the next by one space.
    facts->xaddrs = {"http://10.0.0.5/onvif/device_service", "http://203.0.113.7/x"};
    facts->scopes = {"onvif://www.onvif.org/name/A", "onvif://www.onvif.org/hardware/B"};
    // The hardware text carries an ESC and a BEL. JSON keeps it byte for byte, while CSV may hold
    // no ESC at all.
    facts->hardware = "B\x1b]0;pwned\x07";
    // A location starting with = is kept as is in JSON but gets the apostrophe guard in CSV.
    facts->location = "=HYPERLINK(1)";
    camera.onvif = facts;

    const nlohmann::ordered_json j = scan::CameraJson(camera);
    EXPECT_EQ(j["protocol"], "onvif");
    EXPECT_EQ(j["endpoint"], "urn:uuid:abc");
    EXPECT_EQ(j["xaddrs"], "http://10.0.0.5/onvif/device_service http://203.0.113.7/x");
    EXPECT_EQ(j["scopes"], "onvif://www.onvif.org/name/A onvif://www.onvif.org/hardware/B");
    EXPECT_EQ(j["hardware"], facts->hardware);
    EXPECT_EQ(j["location"], "=HYPERLINK(1)");

    const std::string csv = scan::FormatCameras({camera}, scan::ListFormat::Csv);
    EXPECT_EQ(csv.find('\x1b'), std::string::npos) << "no escape byte reaches a terminal: " << csv;
    EXPECT_NE(csv.find("'=HYPERLINK(1)"), std::string::npos) << csv;
    // An ONVIF camera's identity is "onvif:" followed by its endpoint reference.
    EXPECT_EQ(scan::CameraIdentity(camera), "onvif:urn:uuid:abc");
}

// True when text holds a C0 control or DEL (line ends aside), or is no valid UTF-8.
bool CanSteerATerminal(const std::string& text) {
    // Any byte below 0x20 except LF counts, and so does DEL. CR counts too, so callers whose
    // output legitimately ends records with CR LF remove the CRs first.
    for (const char c : text)
        if ((static_cast<unsigned char>(c) < 0x20 && c != '\n') || c == '\x7f')
            return true;
    // ValidUtf8 changes its input only when it replaces an ill-formed sequence, so any difference
    // means invalid bytes.
    return host::ValidUtf8(text) != text;
}

// The terminal column at which text's byte pos is shown.
std::size_t ColumnOf(const std::string& line, std::size_t pos) {
    // The column is the display width of the bytes before pos, so wide characters count two.
    return scan::DisplayWidth(std::string_view(line).substr(0, pos));
}

// Texts a host on the segment may answer with, as the name and the P2P ID of a camera outside the
// PC's subnets, and what each output makes of them.
struct HostileText {
    // Names the case in SCOPED_TRACE.
    const char* what;
    std::string bytes;   // as the camera sends them
    std::string shown;   // in the table, the messages and explain
    std::string csv;     // the CSV cell, before RFC 4180 quoting
    std::string json;    // the JSON string: the exact text, valid UTF-8
    std::string command; // explain's suggestion
};

const HostileText kHostile[] = {
    {"terminal title, clear screen, colour", "\x1B]0;owned\x07\x1B[2J\x1B[31mred",
     "\\e]0;owned\\a\\e[2J\\e[31mred", "\\e]0;owned\\a\\e[2J\\e[31mred", "\x1B]0;owned\x07\x1B[2J\x1B[31mred",
     "tavlin-scan match '\\e]0;owned\\a\\e[2J\\e[31mred'"},
    {"a forged row", "cam\r\nJ  FAKE  10.6.6.6:80", "cam\\r\\nJ  FAKE  10.6.6.6:80",
     "cam\\r\\nJ  FAKE  10.6.6.6:80", "cam\r\nJ  FAKE  10.6.6.6:80",
     "tavlin-scan match 'cam\\r\\nJ  FAKE  10.6.6.6:80'"},
    {"spreadsheet link", "=HYPERLINK(\"http://ev.il\",\"x\")", "=HYPERLINK(\"http://ev.il\",\"x\")",
     "'=HYPERLINK(\"http://ev.il\",\"x\")", "=HYPERLINK(\"http://ev.il\",\"x\")",
     "tavlin-scan match '=HYPERLINK(\"http://ev.il\",\"x\")'"},
    {"spreadsheet command", "@SUM(1+1)*cmd|' /C calc'!A0", "@SUM(1+1)*cmd|' /C calc'!A0",
     "'@SUM(1+1)*cmd|' /C calc'!A0", "@SUM(1+1)*cmd|' /C calc'!A0",
     "tavlin-scan match '@SUM(1+1)*cmd|'\\'' /C calc'\\''!A0'"},
    {"plus", "+1", "+1", "'+1", "+1", "tavlin-scan match +1"},
    {"a name that looks like an option", "--all-outside", "--all-outside", "'--all-outside", "--all-outside",
     "tavlin-scan match -- --all-outside"},
    {"tab first", "\tx", "\\tx", "\\tx", "\tx", "tavlin-scan match '\\tx'"},
    {"a command when pasted", "x;id>pwned;#", "x;id>pwned;#", "x;id>pwned;#", "x;id>pwned;#",
     "tavlin-scan match 'x;id>pwned;#'"},
    {"C1 control sequence introducer",
     "\xC2\x9B"
     "2J",
     "\\u009b2J", "\\u009b2J",
     "\xC2\x9B"
     "2J",
     "tavlin-scan match '\\u009b2J'"},
    {"bidi override",
     "\xE2\x80\xAE"
     "gpj.exe",
     "\\u202egpj.exe", "\\u202egpj.exe",
     "\xE2\x80\xAE"
     "gpj.exe",
     "tavlin-scan match '\\u202egpj.exe'"},
    {"bytes that are no UTF-8",
     "\xFF\xFE"
     "cam",
     "\\xff\\xfecam", "\\xff\\xfecam",
     "\xEF\xBF\xBD\xEF\xBF\xBD"
     "cam",
     "tavlin-scan match '\\xff\\xfecam'"},
};

// The text goes into both the name and the P2P ID, so each output shows it twice. A zero subnet
// match makes the camera one that OutsideCameras reports.
scan::FoundCamera HostileCamera(const std::string& text) {
    scan::FoundCamera camera = DhCamera();
    SetFieldText(camera.item.info.szName, text);
    SetFieldText(camera.item.info.szP2pId, text);
    camera.item.bSubnetMatch = 0;
    return camera;
}

TEST(ScanHostileText, TableShowsItEscapedInItsOwnRowAndColumn) {
    for (const HostileText& c : kHostile) {
        SCOPED_TRACE(c.what);
        const std::string table = scan::FormatCameras({HostileCamera(c.bytes)}, scan::ListFormat::Table);
        // The whole table is checked, header included, not just the camera's row.
        EXPECT_FALSE(CanSteerATerminal(table)) << table;
        // Exactly two newlines: a CR LF inside the text must not start a forged row.
        ASSERT_EQ(std::count(table.begin(), table.end(), '\n'), 2) << "a header and one row\n" << table;
        const std::string header = table.substr(0, table.find('\n'));
        // The row is everything after the header's newline, including its own trailing newline.
        const std::string row = table.substr(header.size() + 1);
        // The name column precedes P2P-ID, so find hits the name and rfind hits the P2P ID. Each
        // must start at its header's column, measured in display width.
        EXPECT_EQ(ColumnOf(row, row.find(c.shown)), ColumnOf(header, header.find("NAME"))) << table;
        EXPECT_EQ(ColumnOf(row, row.rfind(c.shown)), ColumnOf(header, header.find("P2P-ID"))) << table;
        // Adding 1 skips the leading space to reach "DH". A column after the hostile text still
        // lines up only if widths were taken from the escaped form.
        EXPECT_EQ(ColumnOf(row, row.find(" DH ") + 1), ColumnOf(header, header.find("PROTOCOL")))
            << "columns align by what is shown\n"
            << table;
    }
}

TEST(ScanHostileText, CsvShowsItEscapedAndNeverAsAFormula) {
    for (const HostileText& c : kHostile) {
        SCOPED_TRACE(c.what);
        const std::string csv = scan::FormatCameras({HostileCamera(c.bytes)}, scan::ListFormat::Csv);
        std::string records = csv;
        std::erase(records, '\r'); // each record ends with CR LF; counted below
        EXPECT_FALSE(CanSteerATerminal(records)) << csv;
        // One LF and one CR each for the header and the record. No raw CR or LF from the text
        // survives, not even inside quotes.
        EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), 2) << csv;
        EXPECT_EQ(std::count(csv.begin(), csv.end(), '\r'), 2) << "CR only where a record ends\n" << csv;
        // CsvField applies the same quoting FormatCameras does, so the expected cell can be
        // searched for verbatim.
        const std::string cell = scan::CsvField(c.csv);
        // Per the header order, the name sits between the label and the ip, and the P2P ID sits
        // between dhcp and sys_version.
        EXPECT_NE(csv.find(",H," + cell + ",10.0.0.5,"), std::string::npos) << "name\n" << csv;
        EXPECT_NE(csv.find(",true," + cell + ",67.1.61.0,"), std::string::npos) << "P2P ID\n" << csv;
    }
}

TEST(ScanHostileText, JsonKeepsTheExactTextAsValidUtf8) {
    for (const HostileText& c : kHostile) {
        SCOPED_TRACE(c.what);
        const std::string text = scan::FormatCameras({HostileCamera(c.bytes)}, scan::ListFormat::Json);
        // nlohmann's parser rejects invalid UTF-8 in strings, so a successful parse already shows
        // the dump is valid UTF-8.
        const nlohmann::json cameras = nlohmann::json::parse(text);
        // Control characters come back exactly as sent; only invalid bytes turn into U+FFFD.
        EXPECT_EQ(cameras.at(0).at("name"), c.json);
        EXPECT_EQ(cameras.at(0).at("p2p_id"), c.json);
        EXPECT_FALSE(CanSteerATerminal(text)) << "the JSON escapes every C0 control\n" << text;
    }
}

TEST(ScanHostileText, MessagesShowItEscapedAndTheShownNameNamesTheCamera) {
    for (const HostileText& c : kHostile) {
        SCOPED_TRACE(c.what);
        const scan::FoundCamera camera = HostileCamera(c.bytes);
        // The settings line is the shown name, then address:port, mask, gateway, DNS and the DHCP
        // state.
        EXPECT_EQ(scan::DescribeSettings(camera.item),
                  c.shown + " at 10.0.0.5:65535, mask 255.255.255.0, gateway 10.0.0.1, DNS 8.8.8.8, DHCP on");

        std::ostringstream err;
        // A camera can be named either by the raw text it sent or by its escaped shown form, and a
        // match writes nothing to err.
        EXPECT_TRUE(scan::OneCameraNamed({camera}, c.bytes, err)) << "by the text the camera sent";
        EXPECT_TRUE(scan::OneCameraNamed({camera}, c.shown, err)) << "by the text as shown";
        EXPECT_EQ(err.str(), "");

        // The twin differs only by its IP, so the shared name becomes ambiguous.
        scan::FoundCamera twin = camera;
        SetFieldText(twin.item.info.szIp, "10.0.0.6");
        EXPECT_FALSE(scan::OneCameraNamed({camera, twin}, c.bytes, err));
        // Each match is listed as shown-name@ip, separated by spaces, and the message ends with a
        // hint to use the P2P ID or address.
        EXPECT_EQ(err.str(), "tavlin-scan: CAMERA: \"" + c.shown + "\" names 2 cameras: " + c.shown +
                                 "@10.0.0.5 " + c.shown + "@10.0.0.6; name one by its P2P ID or address\n");
        // err is cleared so the next check sees only its own message.
        err.str("");
        EXPECT_FALSE(scan::OneCameraNamed({}, c.bytes, err));
        EXPECT_EQ(err.str(), "tavlin-scan: CAMERA: no camera answered as \"" + c.shown + "\"\n");
    }
}

TEST(ScanHostileText, ExplainShowsItEscapedAndSuggestsAQuotedCommand) {
    for (const HostileText& c : kHostile) {
        SCOPED_TRACE(c.what);
        // One JSON object per outside camera; "command" holds the suggested shell command.
        const nlohmann::ordered_json outside = scan::OutsideCameras({HostileCamera(c.bytes)});
        EXPECT_EQ(outside.at(0).at("command"), c.command);

        std::ostringstream text;
        // Writes one indented line per camera: the shown name, address, mask, then protocol, slot
        // and interface in parentheses, and the command.
        scan::WriteOutsideCameras(outside, text);
        EXPECT_FALSE(CanSteerATerminal(text.str())) << text.str();
        EXPECT_NE(text.str().find("\n  " + c.shown +
                                  " at 10.0.0.5 mask 255.255.255.0 (DH, slot 1 on eth1): " + c.command +
                                  "\n"),
                  std::string::npos)
            << text.str();

        // The dumped explain JSON is parsed back, so it must be valid UTF-8 while keeping the
        // exact text.
        const nlohmann::json json = nlohmann::json::parse(scan::JsonDump(outside));
        EXPECT_EQ(json.at(0).at("p2p_id"), c.json);
        EXPECT_EQ(json.at(0).at("command"), c.command);
    }
}

TEST(ScanHostileText, AnInvalidByteInAMaskNeitherStopsJsonNorReachesTheTerminal) {
    scan::FoundCamera camera = HostileCamera("FAR1");
    // Only the last octet is an invalid byte, so the mask is the one field to watch.
    SetFieldText(camera.item.info.szMask, "255.255.255.\xFF");
    const nlohmann::ordered_json outside = scan::OutsideCameras({camera});
    // In JSON the byte becomes U+FFFD, while both text outputs below show it as \xff.
    EXPECT_EQ(nlohmann::json::parse(scan::JsonDump(outside)).at(0).at("mask"), "255.255.255.\xEF\xBF\xBD");
    std::ostringstream text;
    scan::WriteOutsideCameras(outside, text);
    EXPECT_NE(text.str().find("FAR1 at 10.0.0.5 mask 255.255.255.\\xff (DH"), std::string::npos)
        << text.str();
    EXPECT_NE(scan::DescribeSettings(camera.item).find(", mask 255.255.255.\\xff,"), std::string::npos);
}

TEST(ScanJson, EveryStringAndKeyBecomesValidUtf8) {
    nlohmann::ordered_json value = {{"ok", "\xE5\x89\x8D"},
                                    {"bad\xFF", {"\xC0\xAF", 1, nullptr, {{"deep", "\x1B\xFE"}}}}};
    const std::string text = scan::JsonDump(value);
    EXPECT_EQ(text, "{\"ok\":\"\xE5\x89\x8D\",\"bad\xEF\xBF\xBD\":[\"\xEF\xBF\xBD\xEF\xBF\xBD\",1,null,"
                    "{\"deep\":\"\\u001b\xEF\xBF\xBD\"}]}");
}

} // namespace
