// tavlin-scan list end to end: the real program in the lab's pc against camsim cameras, its JSON and
// CSV read back field by field, narrowing by protocol and interface, and the exit statuses.
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tests/lab/ScanRun.h"
#include "tools/lab/Lab.h"

namespace {

using namespace std::chrono_literals;
using scantest::ReadCsv;
using scantest::RunScan;

// Six bytes of UTF-8 that the table shows four columns wide; TableShowsOneAlignedRowPerCamera
// relies on that two-byte gap to tell padding by display width from padding by bytes.
constexpr char kChinese[] = "\xE5\x89\x8D\xE9\x97\xA8"; // 前门
constexpr char kPolish[] = "\xC5\x81\xC3\xB3"
                           "d\xC5\xBA \xC5\xBC\xC3\xB3\xC5\x82w"; // Łódź żółw (fits MO_I's 21 bytes)

// One simulated camera and every field tavlin-scan must report for it.
struct Expected {
    // Keyed by JSON field name; the JSON test demands exactly these keys and no others, and the
    // CSV test expects one column per key.
    std::map<std::string, nlohmann::json> fields;
    std::map<std::string, std::string> csv; // where CSV shows a text otherwise than JSON carries it
};

std::vector<Expected> Cameras() {
    // Adds the fields all four cameras share; emplace keeps a key the caller already gave, so a
    // camera's own value would win over these.
    const auto common = [](std::map<std::string, nlohmann::json> f,
                           std::map<std::string, std::string> csv = {}) {
        f.emplace("slot", 0);
        f.emplace("interface", "tvl0");
        f.emplace("interface_address", "10.0.0.1");
        // Expected as empty strings for these dh and moi cameras, yet present, so the exact field
        // count in the JSON test still matches.
        for (const char* onvifOnly : {"endpoint", "xaddrs", "scopes", "hardware", "location"})
            f.emplace(onvifOnly, "");
        return Expected{std::move(f), std::move(csv)};
    };
    // The far camera's name holds a comma and quotes to exercise CSV quoting; the last camera's
    // name starts with a byte that is no UTF-8, so JSON carries a replacement character and its
    // csv entry gives the escaped text CSV shows.
    return {
        common({{"protocol", "dh"},
                {"label", "H"},
                {"name", kChinese},
                {"ip", "10.0.0.5"},
                {"port", 8080},
                {"mask", "255.255.255.0"},
                {"gateway", "10.0.0.1"},
                {"dns", "10.0.0.53"},
                {"extra_address", "10.0.0.9"},
                {"dhcp", true},
                {"p2p_id", "CN0001"},
                {"sys_version", "67.1.61.0"},
                {"app_version", "2.1.0.3"},
                {"user", "admin"},
                {"password_set", true},
                {"subnet_match", true}}),
        common({{"protocol", "moi"},
                {"label", "AJ"},
                {"name", kPolish},
                {"ip", "10.0.0.6"},
                {"port", 81},
                {"mask", "255.255.255.0"},
                {"gateway", "10.0.0.1"},
                {"dns", "10.0.0.1"},
                {"extra_address", "0.0.0.0"},
                {"dhcp", false},
                {"p2p_id", "PL0002"},
                {"sys_version", "1.2.3.4"},
                {"app_version", "5.6.7.8"},
                {"user", ""},
                {"password_set", false},
                {"subnet_match", true}}),
        common({{"protocol", "dh"},
                {"label", "J"},
                {"name", "Far, \"away\""},
                {"ip", "172.16.5.5"},
                {"port", 80},
                {"mask", "255.255.255.0"},
                {"gateway", "172.16.5.1"},
                {"dns", "172.16.5.1"},
                {"extra_address", "0.0.0.0"},
                {"dhcp", false},
                {"p2p_id", "FAR0003"},
                {"sys_version", "67.1.60.0"},
                {"app_version", "2.1.0.3"},
                {"user", "admin"},
                {"password_set", false},
                {"subnet_match", false}}),
        common({{"protocol", "dh"},
                {"label", "H"},
                {"name", "\xEF\xBF\xBD"
                         "bad"},
                {"ip", "10.0.0.7"},
                {"port", 80},
                {"mask", "255.255.255.0"},
                {"gateway", "10.0.0.1"},
                {"dns", "10.0.0.1"},
                {"extra_address", "0.0.0.0"},
                {"dhcp", false},
                {"p2p_id", "BAD0004"},
                {"sys_version", "67.1.61.0"},
                {"app_version", "2.1.0.3"},
                {"user", "admin"},
                {"password_set", false},
                {"subnet_match", true}},
               {{"name", "\\xffbad"}}),
    };
}

// The ip written in each camsim line is the key ExpectedAt later matches reported cameras on.
class ScanListLab : public ::testing::Test {
  protected:
    void SetUp() override {
        lab.AddHost("cams");
        lab.Link("cams", "10.0.0.1/24", "10.0.0.2/24");
        // sim is kept so tests can read its log of the datagrams that reached the cameras; in
        // these specs \, puts a comma inside a value and \xFF a raw byte.
        sim = lab.StartCamsim(
            "cams",
            {"--camera",
             std::string("proto=dh,ip=10.0.0.5,port=8080,p2p=CN0001,name=") + kChinese +
                 ",sys=67.1.61.0,app=2.1.0.3,dhcp=1,user=admin,password=secret,dns=10.0.0.53,extra=10.0.0.9",
             "--camera",
             std::string("proto=moi,ip=10.0.0.6,port=81,p2p=PL0002,name=") + kPolish +
                 ",sys=1.2.3.4,app=5.6.7.8",
             "--camera", "proto=dh,ip=172.16.5.5,p2p=FAR0003,name=Far\\, \"away\",sys=67.1.60.0", "--camera",
             "proto=dh,ip=10.0.0.7,p2p=BAD0004,name=\\xFFbad"});
    }

    // The expected camera with that address, or nullptr.
    static const Expected* ExpectedAt(const std::vector<Expected>& cameras, const std::string& ip) {
        // Addresses differ among the four cameras, so the first hit is the only one.
        for (const Expected& e : cameras)
            if (e.fields.at("ip") == ip)
                return &e;
        // Callers assert on nullptr, so an unknown reported address fails the test with that
        // address printed.
        return nullptr;
    }

    lab::Lab lab;
    lab::Lab::Camsim sim;
};

TEST_F(ScanListLab, JsonGivesEveryFieldOfEveryCamera) {
    const auto run = RunScan(lab, {"--json", "--wait", "1"});
    ASSERT_EQ(run.status, 0) << run.output;
    const nlohmann::json list = nlohmann::json::parse(run.output);
    ASSERT_TRUE(list.is_array());
    const std::vector<Expected> cameras = Cameras();
    ASSERT_EQ(list.size(), cameras.size()) << run.output;
    for (const nlohmann::json& camera : list) {
        const Expected* e = ExpectedAt(cameras, camera.at("ip").get<std::string>());
        ASSERT_NE(e, nullptr) << camera.dump();
        // An exact key count: a new output field fails here until Expected gains it.
        EXPECT_EQ(camera.size(), e->fields.size()) << "no field more or less: " << camera.dump();
        // value() gives null for a missing key, so a missing field fails as a mismatch instead of
        // throwing.
        for (const auto& [name, value] : e->fields)
            EXPECT_EQ(camera.value(name, nlohmann::json()), value) << name << " of " << camera.at("ip");
    }
    // The first camera's camsim line sets password=secret; only password_set true may betray that
    // a password exists.
    EXPECT_EQ(run.output.find("secret"), std::string::npos) << "a camera's password is never printed";
}

TEST_F(ScanListLab, CsvReadsBackToTheSameFields) {
    const auto run = RunScan(lab, {"list", "--csv", "--wait", "1"});
    ASSERT_EQ(run.status, 0) << run.output;
    const auto records = ReadCsv(run.output);
    const std::vector<Expected> cameras = Cameras();
    // One header record plus one record per camera.
    ASSERT_EQ(records.size(), cameras.size() + 1) << run.output;
    const std::vector<std::string>& header = records[0];
    // Every Expected has the same key set, since common fills in the shared ones, so the first
    // camera's count stands for all.
    EXPECT_EQ(header.size(), cameras[0].fields.size());
    for (std::size_t r = 1; r < records.size(); ++r) {
        ASSERT_EQ(records[r].size(), header.size()) << run.output;
        std::map<std::string, std::string> row;
        for (std::size_t c = 0; c < header.size(); ++c)
            row[header[c]] = records[r][c];
        const Expected* e = ExpectedAt(cameras, row["ip"]);
        ASSERT_NE(e, nullptr) << row["ip"];
        for (const auto& [name, value] : e->fields) {
            ASSERT_TRUE(row.count(name)) << name;
            // The CSV text is the override if one is given, else a JSON string unquoted, else the
            // dumped value: port 8080 becomes "8080", dhcp true becomes "true".
            const std::string text = e->csv.count(name) != 0 ? e->csv.at(name)
                                     : value.is_string()     ? value.get<std::string>()
                                                             : value.dump();
            EXPECT_EQ(row[name], text) << name << " of " << row["ip"];
        }
    }
}

TEST_F(ScanListLab, TableShowsOneAlignedRowPerCamera) {
    const auto run = RunScan(lab, {"--wait", "1"});
    ASSERT_EQ(run.status, 0) << run.output;
    std::vector<std::string> lines;
    // Splits at each LF and drops any text after the last one, so five lines means a header and
    // four camera rows, each ended by a newline.
    for (std::size_t start = 0, end; (end = run.output.find('\n', start)) != std::string::npos;
         start = end + 1)
        lines.push_back(run.output.substr(start, end - start));
    ASSERT_EQ(lines.size(), 5u) << run.output;
    // rfind from position 0 checks only that the line begins with the header.
    EXPECT_EQ(lines[0].rfind("DEVICE  NAME", 0), 0u) << lines[0];
    // A byte offset; the header is ASCII, so here bytes and columns agree.
    const std::size_t addressColumn = lines[0].find("ADDRESS");
    for (const std::string& line : lines) {
        if (line.find("172.16.5.5:80") != std::string::npos) {
            EXPECT_NE(line.find(" no "), std::string::npos) << "outside the pc's subnet: " << line;
        }
        if (line.find("10.0.0.6:81") != std::string::npos) {
            EXPECT_NE(line.find(kPolish), std::string::npos) << line;
            // MO_I is the label the table gives the moi protocol, as the label field "AJ" in JSON
            // is not.
            EXPECT_NE(line.find("MO_I"), std::string::npos) << line;
        }
    }
    const std::size_t chinese = run.output.find(kChinese);
    ASSERT_NE(chinese, std::string::npos);
    // The Chinese name takes four columns but six bytes: padded by display width.
    const std::size_t lineStart = run.output.rfind('\n', chinese) + 1;
    // The name is six bytes but padded as four columns, so the address starts two bytes past the
    // column where ADDRESS stands; padding by bytes would put it exactly at that column.
    EXPECT_EQ(run.output.find("10.0.0.5:8080", chinese) - lineStart, addressColumn + 2);
}

TEST_F(ScanListLab, ProtocolAndInterfaceNarrowTheSearch) {
    // A second link with no cameras behind it, giving the pc a second interface, tvl1, with
    // address 10.1.0.1.
    lab.AddHost("empty");
    lab.Link("empty", "10.1.0.1/24", "10.1.0.2/24");

    const auto moi = RunScan(lab, {"--json", "--wait", "0.5", "--protocol", "moi"});
    ASSERT_EQ(moi.status, 0) << moi.output;
    const auto moiList = nlohmann::json::parse(moi.output);
    ASSERT_EQ(moiList.size(), 1u) << moi.output;
    EXPECT_EQ(moiList[0]["ip"], "10.0.0.6");

    const auto dh = RunScan(lab, {"--json", "--wait", "0.5", "--protocol", "dh", "--interface", "tvl0"});
    ASSERT_EQ(dh.status, 0) << dh.output;
    // All three dh cameras, the one outside the subnet included, are reached through tvl0.
    EXPECT_EQ(nlohmann::json::parse(dh.output).size(), 3u) << dh.output;

    const auto none = RunScan(lab, {"--json", "--wait", "0.5", "--interface", "tvl1"});
    EXPECT_EQ(none.status, 0) << "a search that finds nothing succeeds: " << none.output;
    // A search that finds nothing still prints an empty JSON array rather than no output.
    EXPECT_EQ(none.output, "[]\n");
    for (const std::string& line : lab::Lab::ReadLines(sim.log))
        EXPECT_EQ(line.find("from=10.1.0.1"), std::string::npos) << "nothing left by tvl1's slot: " << line;
}

TEST_F(ScanListLab, BadArgumentsAreRefusedWithAMessageAndNoTraffic) {
    const struct {
        std::vector<std::string> args;
        const char* named;
    } cases[] = {
        {{"--wait", "soon"}, "--wait"},
        {{"--wait", "-1"}, "--wait"},
        {{"list", "--protocol", "psia"}, "--protocol"},
        {{"--interface", "nosuch0"}, "--interface"},
        {{"--json", "--csv"}, "--csv"},
        {{"--frobnicate"}, "--frobnicate"},
        {{"lsit"}, "lsit"},
    };
    for (const auto& c : cases) {
        const auto run = RunScan(lab, c.args);
        // Status 2 marks refused arguments, apart from 3 when no interface is usable and 1 when a
        // match goes unconfirmed.
        EXPECT_EQ(run.status, 2) << c.named << ": " << run.output;
        EXPECT_NE(run.output.find(c.named), std::string::npos) << run.output;
    }
    // Gives any stray datagram time to land in camsim's log before the log is read.
    std::this_thread::sleep_for(300ms);
    EXPECT_TRUE(lab::Lab::ReadLines(sim.log).empty()) << "no datagram reached the cameras";
}

// A lab with no links leaves the pc no address to search from; even --wait 0 must end with status
// 3.
TEST(ScanListNoInterface, APcWithoutAddressesEndsWithStatusThree) {
    lab::Lab lab;
    const auto run = RunScan(lab, {"--wait", "0"});
    EXPECT_EQ(run.status, 3) << run.output;
    EXPECT_NE(run.output.find("no usable IPv4 interface"), std::string::npos) << run.output;
}

} // namespace
