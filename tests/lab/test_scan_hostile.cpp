// A host on the camera segment that answers with hostile texts, through every output of tavlin-scan:
// the table, CSV, JSON, explain and its JSON, set's messages, and explain's suggested command pasted
// into a shell.
#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "platform/host/CodePage.h"
#include "platform/host/ShownText.h"
#include "tests/lab/ScanRun.h"
#include "tools/lab/Lab.h"

namespace {

using scantest::ReadCsv;
using scantest::RunScan;

// Camera A, outside the PC's subnet: a P2P ID that is an option, a command and a terminal title at
// once; a name that sets the title, clears the screen, colours and forges a row; a mask that is no
// UTF-8.
constexpr char kFarP2p[] = "-x;id>pwned;#\x1B]0;T\x07";
constexpr char kFarP2pShown[] = "-x;id>pwned;#\\e]0;T\\a";
constexpr char kFarName[] = "\x1B]0;owned\x07\x1B[2J\x1B[31mred\r\nJ  FAKE  10.6.6.6:80";
constexpr char kFarNameShown[] = "\\e]0;owned\\a\\e[2J\\e[31mred\\r\\nJ  FAKE  10.6.6.6:80";
constexpr char kFarMaskShown[] = "255.255.255.\\xff";
constexpr char kFarMaskJson[] = "255.255.255.\xEF\xBF\xBD";
constexpr char kFarCommand[] = "tavlin-scan match -- '-x;id>pwned;#\\e]0;T\\a'";
// Camera B, in the subnet: formulas for a spreadsheet, a bidi override and a C1 control.
constexpr char kNearP2p[] = "=HYPERLINK(\"http://ev.il\",\"x\")";
constexpr char kNearName[] = "@SUM(1+1)*cmd|' /C calc'!A0\xE2\x80\xAE\xC2\x9B";
constexpr char kNearNameShown[] = "@SUM(1+1)*cmd|' /C calc'!A0\\u202e\\u009b";

// True when text holds a C0 control but LF, DEL, or bytes that are no UTF-8.
bool CanSteerATerminal(const std::string& text) {
    for (const char c : text)
        if ((static_cast<unsigned char>(c) < 0x20 && c != '\n') || c == '\x7f')
            return true;
    return host::ValidUtf8(text) != text;
}

class ScanHostileLab : public ::testing::Test {
  protected:
    void SetUp() override {
        lab.AddHost("cams");
        lab.Link("cams", "10.0.0.1/24", "10.0.0.2/24");
        // camsim's escapes: \xNN a byte, \, a comma, \\ a backslash.
        lab.StartCamsim(
            "cams",
            {"--camera",
             "proto=dh,ip=172.16.5.5,rawaddr=1,mask=255.255.255.\\xff,p2p=-x;id>pwned;#\\x1b]0;T\\x07,"
             "name=\\x1b]0;owned\\x07\\x1b[2J\\x1b[31mred\\x0d\\x0aJ  FAKE  10.6.6.6:80",
             "--camera",
             "proto=dh,ip=10.0.0.7,p2p==HYPERLINK(\"http://ev.il\"\\,\"x\"),"
             "name=@SUM(1+1)*cmd|' /C calc'!A0\\xe2\\x80\\xae\\xc2\\x9b"});
    }

    lab::Lab lab;
};

TEST_F(ScanHostileLab, EveryOutputShowsTheTextsAsData) {
    // The table: the texts escaped, one line per camera.
    const auto table = RunScan(lab, {"--wait", "1"});
    ASSERT_EQ(table.status, 0) << table.output;
    EXPECT_FALSE(CanSteerATerminal(table.output)) << table.output;
    EXPECT_EQ(std::count(table.output.begin(), table.output.end(), '\n'), 3) << table.output;
    EXPECT_NE(table.output.find(std::string(kFarNameShown) + "  172.16.5.5:80"), std::string::npos)
        << table.output;
    EXPECT_NE(table.output.find(kFarP2pShown), std::string::npos) << table.output;
    EXPECT_NE(table.output.find(kNearNameShown), std::string::npos) << table.output;

    // CSV: escaped the same way, and no cell a spreadsheet would run.
    const auto csv = RunScan(lab, {"--csv", "--wait", "1"});
    ASSERT_EQ(csv.status, 0) << csv.output;
    const auto records = ReadCsv(csv.output);
    ASSERT_EQ(records.size(), 3u) << csv.output;
    std::map<std::string, std::map<std::string, std::string>> byIp;
    for (std::size_t r = 1; r < records.size(); ++r)
        for (std::size_t c = 0; c < records[0].size() && c < records[r].size(); ++c)
            byIp[records[r][3]][records[0][c]] = records[r][c];
    EXPECT_EQ(byIp["172.16.5.5"]["name"], kFarNameShown);
    EXPECT_EQ(byIp["172.16.5.5"]["p2p_id"], std::string("'") + kFarP2pShown);
    EXPECT_EQ(byIp["172.16.5.5"]["mask"], kFarMaskShown);
    EXPECT_EQ(byIp["10.0.0.7"]["name"], std::string("'") + kNearNameShown);
    EXPECT_EQ(byIp["10.0.0.7"]["p2p_id"], std::string("'") + kNearP2p);

    // JSON: the exact texts, valid UTF-8.
    const auto json = RunScan(lab, {"--json", "--wait", "1"});
    ASSERT_EQ(json.status, 0) << json.output;
    EXPECT_FALSE(CanSteerATerminal(json.output)) << json.output;
    std::map<std::string, nlohmann::json> cameras;
    for (const nlohmann::json& camera : nlohmann::json::parse(json.output))
        cameras[camera.at("ip").get<std::string>()] = camera;
    EXPECT_EQ(cameras["172.16.5.5"]["name"], kFarName);
    EXPECT_EQ(cameras["172.16.5.5"]["p2p_id"], kFarP2p);
    EXPECT_EQ(cameras["172.16.5.5"]["mask"], kFarMaskJson);
    EXPECT_EQ(cameras["10.0.0.7"]["name"], kNearName);
    EXPECT_EQ(cameras["10.0.0.7"]["p2p_id"], kNearP2p);

    // explain, as text and as JSON: the camera outside with a command that is safe to paste.
    const auto explain = RunScan(lab, {"explain", "--wait", "1"});
    ASSERT_EQ(explain.status, 0) << explain.output;
    EXPECT_FALSE(CanSteerATerminal(explain.output)) << explain.output;
    EXPECT_NE(explain.output.find(std::string(kFarP2pShown) + " at 172.16.5.5 mask " + kFarMaskShown),
              std::string::npos)
        << explain.output;
    EXPECT_NE(explain.output.find(std::string("): ") + kFarCommand + "\n"), std::string::npos)
        << explain.output;
    const auto explainJson = RunScan(lab, {"explain", "--json", "--wait", "1"});
    ASSERT_EQ(explainJson.status, 0) << explainJson.output;
    const nlohmann::json outside = nlohmann::json::parse(explainJson.output).at("outside");
    ASSERT_EQ(outside.size(), 1u) << explainJson.output;
    EXPECT_EQ(outside[0]["p2p_id"], kFarP2p);
    EXPECT_EQ(outside[0]["mask"], kFarMaskJson);
    EXPECT_EQ(outside[0]["command"], kFarCommand);
    const std::string command = outside[0]["command"];

    // set names the camera as the table shows it (after --, since it starts with '-'); its messages
    // show the texts escaped.
    const auto set = RunScan(lab, {"set", "--port", "8080", "--mask", "255.255.0.0", "--wait", "0.5",
                                   "--timeout", "5", "--", kFarP2pShown});
    ASSERT_EQ(set.status, 0) << set.output;
    EXPECT_FALSE(CanSteerATerminal(set.output)) << set.output;
    EXPECT_NE(set.output.find(std::string("sending to ") + kFarP2pShown + " at 172.16.5.5:80, mask " +
                              kFarMaskShown),
              std::string::npos)
        << set.output;
    EXPECT_NE(
        set.output.find(std::string("confirmed: ") + kFarP2pShown + " at 172.16.5.5:8080, mask 255.255.0.0"),
        std::string::npos)
        << set.output;

    // explain's command, pasted into a shell, moves that camera and runs nothing else.
    const std::string dir = lab.Dir() + "/paste";
    std::filesystem::create_directory(dir);
    const std::string bin = std::filesystem::path(TAVLIN_SCAN_PATH).parent_path();
    const auto pasted =
        scantest::RunProgram(lab, {"/bin/sh", "-c",
                                   "cd " + host::ShellWord(dir) + " && PATH=" + host::ShellWord(bin) +
                                       ":\"$PATH\" && " + command});
    EXPECT_EQ(pasted.status, 0) << pasted.output;
    EXPECT_FALSE(CanSteerATerminal(pasted.output)) << pasted.output;
    EXPECT_NE(pasted.output.find(std::string("confirmed: ") + kFarP2pShown + " at 10.0.0.10:8080"),
              std::string::npos)
        << pasted.output;
    EXPECT_TRUE(std::filesystem::is_empty(dir)) << "the shell ran no command hidden in the name";
}

} // namespace
