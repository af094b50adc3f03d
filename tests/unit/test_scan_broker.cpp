// The agent's and the site view's logic without a broker: topic levels, what a search announces and
// withdraws, broker URLs, and the site built from whatever the broker holds.
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "scan/CameraLedger.h"
#include "scan/HomeAssistant.h"
#include "scan/JsonOutput.h"
#include "scan/MqttClient.h"
#include "scan/SiteView.h"
#include "scan/TopicLevel.h"

namespace {

using namespace std::string_literals;
using Json = nlohmann::ordered_json;

// In a level, '/' would split the topic and '+' and '#' are MQTT wildcards, so they are
// percent-escaped. '%' is escaped as well, so any escape can be read back. NUL and other control
// bytes become %XX in uppercase hex, valid UTF-8 passes unchanged, and an invalid byte becomes
// U+FFFD in UTF-8.
TEST(TopicLevel, EscapesWhatTopicsGiveMeaningTo) {
    const struct {
        std::string bytes;
        std::string level;
    } cases[] = {
        {"dh:ABC123", "dh:ABC123"},
        {"moi:10.0.0.6", "moi:10.0.0.6"},
        {"a/b+c#d", "a%2Fb%2Bc%23d"},
        {"100%", "100%25"},
        {"x\0y"s, "x%00y"},
        {"\x1b]0;t\x07", "%1B]0;t%07"},
        {"caf\xc3\xa9", "caf\xc3\xa9"}, // UTF-8 stays
        {"\xff", "\xef\xbf\xbd"},       // invalid byte: U+FFFD
    };
    // On failure the raw bytes are printed, so a control byte can garble the failure output.
    for (const auto& c : cases)
        EXPECT_EQ(scan::TopicLevel(c.bytes), c.level) << c.bytes;
}

TEST(TopicLevel, BoundedOnACharacterBoundary) {
    // Plain ASCII is cut at exactly kMaxTopicLevelBytes.
    EXPECT_EQ(scan::TopicLevel(std::string(1000, 'a')).size(), scan::kMaxTopicLevelBytes);
    // 127 bytes, then a two-byte character that would pass the bound: cut before it, not inside.
    const std::string level = scan::TopicLevel(std::string(127, 'a') + "\xc3\xa9");
    // 127 'a' plus the two-byte é makes 129 bytes, which is past the bound, so the whole é is
    // dropped rather than half of it.
    EXPECT_EQ(level, std::string(127, 'a'));
    // An escape is never cut in half either.
    EXPECT_EQ(scan::TopicLevel(std::string(126, 'a') + "/"), std::string(126, 'a'));
}

// Names typed by the user are refused rather than escaped. An empty optional means the name is
// acceptable, and UTF-8 is accepted.
TEST(TopicLevel, NamesFromTheCommandLine) {
    EXPECT_FALSE(scan::TopicLevelProblem("building-1").has_value());
    EXPECT_FALSE(scan::TopicLevelProblem("caf\xc3\xa9").has_value());
    // Empty, '/', a wildcard, a newline, an invalid byte and 129 bytes each make a problem.
    for (const std::string& bad : {""s, "a/b"s, "+"s, "#"s, "a\nb"s, "\xff"s, std::string(129, 'a')})
        EXPECT_TRUE(scan::TopicLevelProblem(bad).has_value()) << bad;
}

// The least a ledger entry needs; only the ip differs between the calls below.
Json Fields(const std::string& ip) {
    return {{"protocol", "dh"}, {"ip", ip}};
}

// The number given is how many searches in a row a camera may miss before it is withdrawn. Update
// takes one search's answers keyed by identity and that search's time, and returns what to publish
// and what to withdraw.
TEST(CameraLedger, AnnouncesNewAndChangedWithdrawsAfterMisses) {
    scan::CameraLedger ledger(3);
    auto changes = ledger.Update({{"dh:A", Fields("10.0.0.5")}, {"dh:B", Fields("10.0.0.6")}}, "t1");
    EXPECT_EQ(changes.announced, (std::vector<std::string>{"dh:A", "dh:B"}));
    EXPECT_TRUE(changes.withdrawn.empty());

    // Nothing changed: nothing to send.
    changes = ledger.Update({{"dh:A", Fields("10.0.0.5")}, {"dh:B", Fields("10.0.0.6")}}, "t2");
    // Identical fields are not published again.
    EXPECT_TRUE(changes.announced.empty());

    // A changed field is announced, and first_seen stays.
    changes = ledger.Update({{"dh:A", Fields("10.0.0.9")}}, "t3");
    EXPECT_EQ(changes.announced, std::vector<std::string>{"dh:A"});
    // Message merges the fields given with the ledger's own first_seen and last_seen.
    EXPECT_EQ(ledger.Message("dh:A")["ip"], "10.0.0.9");
    EXPECT_EQ(ledger.Message("dh:A")["first_seen"], "t1");
    EXPECT_EQ(ledger.Message("dh:A")["last_seen"], "t3");

    // B missed once (t3), twice, three times: withdrawn on the third.
    EXPECT_TRUE(ledger.Update({{"dh:A", Fields("10.0.0.9")}}, "t4").withdrawn.empty());
    // The third search in a row without dh:B (t3, t4, t5) withdraws it, with the count of 3 given
    // above.
    changes = ledger.Update({{"dh:A", Fields("10.0.0.9")}}, "t5");
    EXPECT_EQ(changes.withdrawn, std::vector<std::string>{"dh:B"});
    EXPECT_EQ(ledger.Identities(), std::vector<std::string>{"dh:A"});
    // A withdrawn identity leaves the ledger, and Message for it gives a null JSON value.
    EXPECT_TRUE(ledger.Message("dh:B").is_null());
}

// With a limit of 2, the answer at t3 sets the miss count back. Without that reset, t4 would be
// the second miss and would withdraw dh:A one search early.
TEST(CameraLedger, AnswerBetweenMissesStartsCountingAgain) {
    scan::CameraLedger ledger(2);
    ledger.Update({{"dh:A", Fields("1")}}, "t1");
    EXPECT_TRUE(ledger.Update({}, "t2").withdrawn.empty());
    // Coming back with the same fields is not an announcement.
    EXPECT_TRUE(ledger.Update({{"dh:A", Fields("1")}}, "t3").announced.empty());
    EXPECT_TRUE(ledger.Update({}, "t4").withdrawn.empty());
    EXPECT_EQ(ledger.Update({}, "t5").withdrawn, std::vector<std::string>{"dh:A"});
}

// ParseBrokerUrl returns an empty string on success and fills options; otherwise it returns the
// problem. The default ports are MQTT's registered 1883, and 8883 for TLS.
TEST(BrokerUrl, SchemesPortsAndRefusals) {
    const struct {
        const char* url;
        bool ok;
        std::string host;
        int port;
        bool tls;
    } cases[] = {
        {"mqtt://10.9.0.1", true, "10.9.0.1", 1883, false},
        {"mqtt://broker.lan:1884", true, "broker.lan", 1884, false},
        {"mqtts://10.9.0.1", true, "10.9.0.1", 8883, true},
        {"mqtts://h:8884", true, "h", 8884, true},
        {"http://h", false, "", 0, false},
        {"mqtt://", false, "", 0, false},
        {"mqtt://h:", false, "", 0, false},
        {"mqtt://h:0", false, "", 0, false},
        {"mqtt://h:65536", false, "", 0, false},
        {"mqtt://h:12x", false, "", 0, false},
        {"mqtt://user@h", false, "", 0, false},
        {"mqtt://h/path", false, "", 0, false},
    };
    for (const auto& c : cases) {
        scan::BrokerOptions options;
        const std::string problem = scan::ParseBrokerUrl(c.url, options);
        EXPECT_EQ(problem.empty(), c.ok) << c.url << ": " << problem;
        if (c.ok) {
            EXPECT_EQ(options.host, c.host) << c.url;
            EXPECT_EQ(options.port, c.port) << c.url;
            EXPECT_EQ(options.tls, c.tls) << c.url;
        }
    }
}

// The payload is the camera's retained message as JSON text. subnetMatch false is what produces an
// outside_subnet finding, and the fixed last_seen is what an offline agent falls back to below.
std::string Camera(const std::string& ip, const std::string& name = "cam", bool subnetMatch = true) {
    return Json{{"protocol", "dh"},
                {"label", "IPC"},
                {"name", name},
                {"ip", ip},
                {"mask", "255.255.255.0"},
                {"p2p_id", "P"},
                {"subnet_match", subnetMatch},
                {"interface", "eth0"},
                {"last_seen", "2026-01-01T00:00:00Z"}}
        .dump();
}

class SiteViewTest : public ::testing::Test {
  protected:
    // Only topics under tavlin/s/ belong to this view; any other site's topics count as odd.
    scan::SiteView view{"s"};
    Json Report() const { return view.Report(); }
};

TEST_F(SiteViewTest, CamerasWithTheirAgentsAndFindings) {
    // A null warning is no finding; a2's text warning puts it in replies_dropped.
    view.Take("tavlin/s/a1/status", Json{{"state", "online"}, {"warning", nullptr}}.dump());
    view.Take("tavlin/s/a2/status", Json{{"state", "offline"}, {"warning", "dropped"}}.dump());
    // The same identity from two agents becomes one camera with two entries in seen_by.
    view.Take("tavlin/s/a1/cameras/dh:P", Camera("10.1.0.5"));
    view.Take("tavlin/s/a2/cameras/dh:P", Camera("10.2.0.5"));
    view.Take("tavlin/s/a2/cameras/dh:Q", Camera("192.168.7.7", "q", false));
    // The topic of another site is not merged; it is counted in skipped.odd_topics.
    view.Take("tavlin/other/a1/cameras/dh:X", Camera("1.1.1.1")); // another site: not ours

    const Json report = Report();
    // dh:P and dh:Q; the camera of the other site is not counted.
    ASSERT_EQ(report["cameras"].size(), 2u);
    EXPECT_EQ(report["cameras"][0]["seen_by"].size(), 2u);
    EXPECT_EQ(report["findings"]["seen_by_several_agents"], Json::array({"dh:P"}));
    ASSERT_EQ(report["findings"]["outside_subnet"].size(), 1u);
    EXPECT_EQ(report["findings"]["outside_subnet"][0]["agent"], "a2");
    EXPECT_EQ(report["findings"]["replies_dropped"], Json::array({"a2"}));
    // agents[1] is a2 here, and it holds two cameras, dh:P and dh:Q.
    EXPECT_EQ(report["agents"][1]["state"], "offline");
    EXPECT_EQ(report["agents"][1]["cameras"], 2);
    EXPECT_EQ(report["skipped"]["odd_topics"], 1);

    // An empty retained message removes the camera from that agent only.
    view.Take("tavlin/s/a1/cameras/dh:P", "");
    EXPECT_EQ(Report()["cameras"][0]["seen_by"].size(), 1u);
    EXPECT_TRUE(Report()["findings"]["seen_by_several_agents"].empty());
}

TEST_F(SiteViewTest, HostileContentIsCountedAndSkipped) {
    // Three of these are malformed: text that is not JSON, a JSON array, and a status that is a
    // bare string.
    view.Take("tavlin/s/a/cameras/dh:1", "{not json");
    view.Take("tavlin/s/a/cameras/dh:2", "[1,2]");
    view.Take("tavlin/s/a/status", "\"online\"");
    // One byte over kMaxPayloadBytes is counted as oversized, not as malformed.
    view.Take("tavlin/s/a/cameras/dh:3", std::string(scan::SiteView::kMaxPayloadBytes + 1, ' '));
    // Four topics here are odd: an extra level, an empty identity, an identity longer than a topic
    // level may be, and an empty agent name.
    view.Take("tavlin/s/a/cameras/x/y", Camera("1"));
    view.Take("tavlin/s/a/cameras/", Camera("1"));
    view.Take("tavlin/s/a/cameras/" + std::string(200, 'i'), Camera("1"));
    view.Take("tavlin/s//status", "{}");
    // A name full of control bytes is not a reason to skip the camera; it is kept and sanitised on
    // output.
    view.Take("tavlin/s/a/cameras/dh:4", Camera("10.0.0.1", "\x1b]0;owned\x07\nforged line"));
    const Json report = Report();
    EXPECT_EQ(report["skipped"]["malformed"], 3);
    EXPECT_EQ(report["skipped"]["oversized"], 1);
    EXPECT_EQ(report["skipped"]["odd_topics"], 4);
    EXPECT_EQ(report["cameras"].size(), 1u);
    // No control character of a camera's name reaches the terminal, and no line is forged.
    const std::string text = view.Text();
    EXPECT_EQ(text.find('\x1b'), std::string::npos);
    EXPECT_EQ(text.find('\x07'), std::string::npos);
    // A newline in a name must not start a line of its own in the text output.
    EXPECT_EQ(text.find("\nforged"), std::string::npos);
    EXPECT_EQ(view.Csv().find('\x1b'), std::string::npos);
}

// Cameras past kMaxCameras are not held; each one refused adds to skipped.over_cap.
TEST_F(SiteViewTest, CamerasBeyondTheCapAreCounted) {
    const std::string camera = Camera("10.0.0.1");
    constexpr std::size_t kExcess = 7;
    for (std::size_t i = 0; i < scan::SiteView::kMaxCameras + kExcess; ++i)
        view.Take("tavlin/s/a/cameras/dh:" + std::to_string(i), camera);
    const Json report = Report();
    EXPECT_EQ(report["cameras"].size(), scan::SiteView::kMaxCameras);
    EXPECT_EQ(report["skipped"]["over_cap"], kExcess);
    // A camera already held may still change, and one removed makes room.
    view.Take("tavlin/s/a/cameras/dh:0", "");
    view.Take("tavlin/s/a/cameras/dh:new", camera);
    EXPECT_EQ(Report()["skipped"]["over_cap"], kExcess);
}

// The last will carries no time: an agent this view saw online is offline since the will arrived;
// one only ever seen offline shows when it was last seen (its last search, else its newest camera).
TEST_F(SiteViewTest, OfflineSinceWhenKnownAndLastSeen) {
    const std::string will = Json{{"state", "offline"}}.dump();
    // The third argument is the time the message arrived. That time is used because the will
    // carries no time of its own.
    view.Take("tavlin/s/a1/status",
              Json{{"state", "online"}, {"online_since", "T1"}, {"last_search", "T2"}}.dump(), "T2");
    view.Take("tavlin/s/a1/status", will, "T5");
    // A clean stop says its own time.
    view.Take("tavlin/s/a2/status", Json{{"state", "online"}, {"online_since", "T1"}}.dump(), "T1");
    // a2's own since of T3 is used over the arrival time T4.
    view.Take("tavlin/s/a2/status", Json{{"state", "offline"}, {"since", "T3"}, {"last_search", "T3"}}.dump(),
              "T4");
    // Read from the retained state only: the will, and a camera told of at T0.
    view.Take("tavlin/s/a3/status", will, "T9");
    view.Take("tavlin/s/a3/cameras/dh:P", Camera("10.0.0.5"));
    // a4 has no search and no camera, so both values are null.
    view.Take("tavlin/s/a4/status", will, "T9");

    const Json agents = Report()["agents"];
    ASSERT_EQ(agents.size(), 4u);
    const struct {
        const char* state;
        Json since, lastSeen;
    } expected[] = {{"offline", "T5", "T2"},
                    {"offline", "T3", "T3"},
                    {"offline", nullptr, "2026-01-01T00:00:00Z"},
                    {"offline", nullptr, nullptr}};
    for (std::size_t i = 0; i < agents.size(); ++i) {
        EXPECT_EQ(agents[i]["state"], expected[i].state) << agents[i];
        EXPECT_EQ(agents[i]["since"], expected[i].since) << agents[i];
        EXPECT_EQ(agents[i]["last_seen"], expected[i].lastSeen) << agents[i];
    }
    // The will again (a broker restarted with it retained) keeps the time.
    view.Take("tavlin/s/a1/status", will, "T8");
    EXPECT_EQ(Report()["agents"][0]["since"], "T5");
    // The text and the CSV show both; an agent without cameras gets a CSV row too.
    EXPECT_NE(view.Text().find("offline  T5     T2"), std::string::npos) << view.Text();
    const std::string csv = view.Csv();
    EXPECT_NE(csv.find("agent_state,agent_since,agent_last_seen\r\n"), std::string::npos) << csv;
    // CSV lines end in CRLF. a1 has no camera, so the camera columns before its name are empty.
    EXPECT_NE(csv.find(",,,,,,a1,,,,,offline,T5,T2\r\n"), std::string::npos) << csv;
}

// A broker that dropped messages (its queue for one subscriber full) shows as fewer camera messages
// than the agent says it keeps.
TEST_F(SiteViewTest, FewerCamerasThanTheAgentKeepsIsAFinding) {
    // camera_topics is how many camera messages the agent says it keeps retained; a mismatch shows
    // messages the broker dropped.
    view.Take("tavlin/s/a1/status", Json{{"state", "online"}, {"camera_topics", 2}}.dump());
    // A negative count is not taken as a claim, so a2, with none received, is no finding.
    view.Take("tavlin/s/a2/status", Json{{"state", "online"}, {"camera_topics", -5}}.dump());
    view.Take("tavlin/s/a1/cameras/dh:P", Camera("10.0.0.5"));
    EXPECT_EQ(Report()["findings"]["incomplete"],
              Json::array({Json{{"agent", "a1"}, {"camera_topics", 2}, {"received", 1}}}));
    EXPECT_NE(view.Text().find("Incomplete: 1 of the 2 camera messages agent a1 keeps arrived"),
              std::string::npos);
    view.Take("tavlin/s/a1/cameras/dh:Q", Camera("10.0.0.6"));
    // Two received out of 2 kept clears the finding.
    EXPECT_TRUE(Report()["findings"]["incomplete"].empty());
}

// Events returns what happened since the last call, so each round sees only its own step. Camera
// events come before the agent's event. A camera that comes and goes between two calls leaves no
// event, and a new agent's sighting of a known camera is told as changed.
TEST_F(SiteViewTest, EventsTellWhatChangedOnce) {
    using Step = std::function<void(scan::SiteView&)>;
    const auto status = [](const char* state, const char* lastSearch) {
        return Json{{"state", state}, {"version", "1"}, {"online_since", "T0"}, {"last_search", lastSearch}}
            .dump();
    };
    const struct {
        Step step;
        std::vector<std::string> events; // "event kind id"
    } cases[] = {
        {[&](scan::SiteView& v) {
             v.Take("tavlin/s/a1/status", status("online", "T1"), "T1");
             v.Take("tavlin/s/a1/cameras/dh:P", Camera("10.0.0.5"));
             v.Take("tavlin/s/a1/cameras/dh:Q", Camera("10.0.0.6"));
         },
         {"appeared camera dh:P", "appeared camera dh:Q", "appeared agent a1"}},
        // A heartbeat and the same camera again: nothing to tell.
        {[&](scan::SiteView& v) {
             v.Take("tavlin/s/a1/status", status("online", "T2"), "T2");
             v.Take("tavlin/s/a1/cameras/dh:P", Camera("10.0.0.5"));
         },
         {}},
        {[&](scan::SiteView& v) {
             v.Take("tavlin/s/a1/cameras/dh:P", Camera("10.0.0.9"));
             v.Take("tavlin/s/a2/cameras/dh:Q", Camera("10.0.0.6"));
             v.Take("tavlin/s/a1/cameras/dh:R", Camera("10.0.0.7")); // came and went between two calls
             v.Take("tavlin/s/a1/cameras/dh:R", "");
         },
         {"changed camera dh:P", "changed camera dh:Q"}},
        {[&](scan::SiteView& v) {
             v.Take("tavlin/s/a1/cameras/dh:P", "");
             // The plain offline message has no since, so since is the arrival time, T3.
             v.Take("tavlin/s/a1/status", "{\"state\":\"offline\"}", "T3");
             v.Take("tavlin/s/a1/cameras/dh:X", "{broken");
         },
         {"disappeared camera dh:P", "offline agent a1", "skipped"}},
        {[&](scan::SiteView& v) {
             v.Take("tavlin/s/a1/status", status("online", "T4"), "T4");
             // The agent came back and was cleared within one round, so only its disappearance is
             // told.
             v.Take("tavlin/s/a1/status", "", "T4");
         },
         {"disappeared agent a1"}},
        {[&](scan::SiteView& v) {
             v.Take("tavlin/s/a1/status", status("online", "T5"), "T5");
             v.Take("tavlin/s/a1/cameras/dh:S", Camera("10.0.0.8"));
         },
         {"appeared camera dh:S", "appeared agent a1"}},
        // Subscribed again: what the broker sends again stays as it was; a camera message not sent
        // again was cleared meanwhile.
        {[&](scan::SiteView& v) {
             // The messages sent again between BeginResync and EndResync are compared with what is
             // held. In this round dh:Q counts as changed, since only a1's sighting of it is sent
             // again, and dh:S, which is not sent at all, disappears.
             v.BeginResync();
             v.Take("tavlin/s/a1/status", status("online", "T6"), "T6");
             v.Take("tavlin/s/a1/cameras/dh:Q", Camera("10.0.0.6"));
             v.EndResync();
         },
         {"changed camera dh:Q", "disappeared camera dh:S"}},
        // Nothing sent again, not even the agent's status (a broker restarted without persistence):
        // all stays until the agent publishes again.
        {[&](scan::SiteView& v) {
             v.BeginResync();
             v.EndResync();
         },
         {}},
        {[&](scan::SiteView& v) {
             v.BeginResync();
             v.Take("tavlin/s/a1/status", status("online", "T7"), "T7");
             v.EndResync();
         },
         {"disappeared camera dh:Q"}},
    };
    std::size_t round = 0;
    for (const auto& c : cases) {
        c.step(view);
        std::vector<std::string> told;
        for (const Json& event : view.Events()) {
            // A skipped event carries neither a camera nor an agent object, so its line is just
            // its event name.
            const std::string kind = event.contains("camera")  ? "camera"
                                     : event.contains("agent") ? "agent"
                                                               : "";
            std::string line = event["event"].get<std::string>();
            if (kind == "camera")
                line += " camera " + event["camera"]["id"].get<std::string>();
            else if (kind == "agent")
                line += " agent " + event["agent"]["agent"].get<std::string>();
            told.push_back(line);
            if (line == "disappeared camera dh:P") {
                // A disappeared camera carries its last state, the ip it changed to in round
                // three.
                EXPECT_EQ(event["camera"]["ip"], "10.0.0.9") << "the camera as it was last";
            }
            if (line == "offline agent a1") {
                EXPECT_EQ(event["agent"]["since"], "T3");
            }
        }
        EXPECT_EQ(told, c.events) << "round " << round;
        ++round;
    }
}

// WriteJson streams the report piece by piece, and it must match the dump of Report() byte for
// byte. This holds for compact output (-1) and each indent, for a name with UTF-8 and control
// bytes, for a malformed message that was skipped, and for an empty view.
TEST_F(SiteViewTest, JsonWrittenPieceByPieceIsTheReport) {
    view.Take("tavlin/s/a1/status", Json{{"state", "online"}, {"warning", "w"}}.dump());
    view.Take("tavlin/s/a1/cameras/dh:P", Camera("10.1.0.5", "caf\xc3\xa9 \x1b\n"));
    view.Take("tavlin/s/a2/cameras/dh:P", Camera("10.2.0.5"));
    view.Take("tavlin/s/a2/cameras/dh:Q", Camera("10.2.0.6", "q", false));
    view.Take("tavlin/s/a2/cameras/dh:Z", "[]");
    for (const int indent : {-1, 0, 2, 4}) {
        std::ostringstream out;
        view.WriteJson(out, indent);
        EXPECT_EQ(out.str(), scan::JsonDump(Report(), indent)) << indent;
    }
    scan::SiteView empty("e");
    std::ostringstream out;
    empty.WriteJson(out, 2);
    EXPECT_EQ(out.str(), scan::JsonDump(empty.Report(), 2));
}

// Home Assistant's discovery ids take only ASCII letters, digits, '_' and '-'.
TEST(HomeAssistant, DiscoveryIdsTakeOnlyWhatHomeAssistantAccepts) {
    EXPECT_EQ(scan::DiscoveryId("pc1"), "pc1");
    const std::string a = scan::DiscoveryId("dh:ABC/1");
    const std::string b = scan::DiscoveryId("dh_ABC_1");
    EXPECT_EQ(a.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_-"),
              std::string::npos)
        << a;
    // "dh:ABC/1" must not come out the same as "dh_ABC_1", even though plain replacement of each
    // byte would make them equal.
    EXPECT_NE(a, b) << "texts that differ only in replaced bytes stay apart";
    // A 500-byte input stays within 81 bytes.
    EXPECT_LE(scan::DiscoveryId(std::string(500, 'x')).size(), 64u + 17u);
}

// Every key of the config is one Home Assistant documents for an MQTT sensor (and its device block),
// and the config says what a sensor needs.
TEST(HomeAssistant, ConfigUsesOnlyDocumentedKeys) {
    const std::set<std::string> sensorKeys{"availability",
                                           "availability_mode",
                                           "availability_template",
                                           "availability_topic",
                                           "device",
                                           "device_class",
                                           "enabled_by_default",
                                           "encoding",
                                           "entity_category",
                                           "expire_after",
                                           "force_update",
                                           "icon",
                                           "json_attributes_template",
                                           "json_attributes_topic",
                                           "last_reset_value_template",
                                           "name",
                                           "object_id",
                                           "payload_available",
                                           "payload_not_available",
                                           "qos",
                                           "state_class",
                                           "state_topic",
                                           "unique_id",
                                           "unit_of_measurement",
                                           "value_template"};
    const std::set<std::string> deviceKeys{"configuration_url", "connections", "hw_version", "identifiers",
                                           "manufacturer",      "model",       "name",       "suggested_area",
                                           "sw_version",        "via_device"};
    const Json camera{{"protocol", "dh"}, {"label", "IPC-HFW"},   {"name", "Gate"}, {"ip", "10.1.0.5"},
                      {"port", 80},       {"app_version", "2.1"}, {"p2p_id", "AB1"}};
    // The arguments are the discovery prefix, the agent's name, the agent's topic base, the
    // camera's identity, its state topic and its fields.
    const auto sensor = scan::HomeAssistantCamera("homeassistant", "pc 1", "tavlin/s/pc 1", "dh:AB1",
                                                  "tavlin/s/pc 1/cameras/dh:AB1", camera);
    // The topic follows Home Assistant's discovery form: prefix, component, node id, object id,
    // then "config".
    EXPECT_EQ(sensor.topic, "homeassistant/sensor/tavlin_" + scan::DiscoveryId("pc 1") + "/" +
                                scan::DiscoveryId("dh:AB1") + "/config");
    for (const auto& [key, value] : sensor.config.items())
        EXPECT_EQ(sensorKeys.count(key), 1u) << key;
    for (const auto& [key, value] : sensor.config["device"].items())
        EXPECT_EQ(deviceKeys.count(key), 1u) << key;
    EXPECT_EQ(sensor.config["state_topic"], "tavlin/s/pc 1/cameras/dh:AB1");
    // Availability follows the agent's status topic, so its cameras share the agent's online
    // state.
    EXPECT_EQ(sensor.config["availability_topic"], "tavlin/s/pc 1/status");
    // The URL is built from the camera's ip and port.
    EXPECT_EQ(sensor.config["device"]["configuration_url"], "http://10.1.0.5:80/");
    EXPECT_EQ(sensor.config["device"]["sw_version"], "2.1");
    EXPECT_TRUE(sensor.config["device"]["identifiers"].is_array());

    // A camera that reports no well-formed address gets no URL, which Home Assistant would refuse.
    Json odd = camera;
    // A text that is not an address must never become a link.
    odd["ip"] = "javascript:alert(1)";
    EXPECT_FALSE(scan::HomeAssistantCamera("ha", "a", "t", "dh:AB1", "t/c", odd)
                     .config["device"]
                     .contains("configuration_url"));
}

} // namespace
