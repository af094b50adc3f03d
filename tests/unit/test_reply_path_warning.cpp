// The warning about camera replies the reverse-path filter drops: when it is given, and what it says.
#include <map>

#include <gtest/gtest.h>

#include "i18n/MainTexts.h"
#include "i18n/ReplyPathWarning.h"

namespace {

// A host whose interfaces decide as given; "all" configured as allMode.
ReplyPathFacts Facts(const std::map<std::string, net::OutsideReplies>& decisions, int allMode,
                     net::FirewallState firewall = net::FirewallState::None) {
    // The interfaces are listed in the map's key order, which is alphabetical, so a case with eth0
    // and eth1 names them in that order.
    ReplyPathFacts f;
    for (const auto& [name, decision] : decisions)
        f.interfaces.push_back(name);
    f.helperPath = "/usr/libexec/tavlin/tavlin-recv-helper";
    // The map is captured by value, and at() throws std::out_of_range for any interface name that
    // is not in it.
    f.check = [decisions](const std::string& name) { return decisions.at(name); };
    // Only the key "all" reads as allMode; every other key, including each interface's own, reads
    // as 0.
    f.configuredMode = [allMode](const std::string& key) { return key == "all" ? allMode : 0; };
    f.firewall = [firewall] { return firewall; };
    return f;
}

// The first test shows that an interface deciding kArrive draws no warning.
const net::OutsideReplies kArrive{true, 2, "wlan0"};
// In the cases below, an interface deciding this gets the suggestion rp_filter=2.
const net::OutsideReplies kStrictElsewhere{false, 1, "wlan0"};
// In the cases below, an interface deciding this gets the suggestion rp_filter=0.
const net::OutsideReplies kLooseNoRoute{false, 2, ""};

// The result behaves as an optional text: empty when nothing needs saying, and holding the warning
// otherwise.
TEST(ReplyPathWarning, OnlyWhereRepliesAreDroppedAndNoPacketSocketGetsThem) {
    EXPECT_FALSE(ReplyPathWarning(i18n::kEnglish, Facts({{"eth0", kArrive}}, 2)));
    ReplyPathFacts withPacketSockets = Facts({{"eth0", kStrictElsewhere}}, 1);
    // A host with packet sockets still receives the replies, so eth0 dropping them is not enough
    // for a warning here.
    withPacketSockets.packetSockets = true;
    EXPECT_FALSE(ReplyPathWarning(i18n::kEnglish, withPacketSockets));
    EXPECT_TRUE(ReplyPathWarning(i18n::kEnglish, Facts({{"eth0", kStrictElsewhere}}, 1)));
}

// Each case gives substrings the text must hold and substrings it must not hold.
TEST(ReplyPathWarning, NamesTheInterfacesAndBothRemedies) {
    struct Case {
        const char* name;
        std::map<std::string, net::OutsideReplies> decisions;
        int allMode;
        net::FirewallState firewall;
        std::vector<std::string> expected;
        std::vector<std::string> absent;
    };
    // Case one: eth0 needs 2 and "all" is 1, and the kernel uses the larger of the two, so no
    // conf.all line appears. Case two: "all" is already 0, so only eth1 is set, and an active
    // firewall adds a sentence. Case three: "all" is 2, which would keep eth1 loose, so all=0
    // joins eth1's command.
    const Case cases[] = {
        {"strict, route elsewhere: loose is enough, and all=1 does not hold it back (the larger wins)",
         {{"eth0", kStrictElsewhere}},
         1,
         net::FirewallState::None,
         {"outside this PC's networks on eth0,",
          "setcap cap_net_raw+ep /usr/libexec/tavlin/tavlin-recv-helper\n",
          "    sysctl -w net.ipv4.conf.eth0.rp_filter=2"},
         {"firewall", "conf.all"}},
        {"loose without a route: off, all already off",
         {{"eth1", kLooseNoRoute}},
         0,
         net::FirewallState::Active,
         {"on eth1,", "    sysctl -w net.ipv4.conf.eth1.rp_filter=0", "A firewall is also active"},
         {"conf.all"}},
        {"two interfaces dropping, one not",
         {{"eth0", kStrictElsewhere}, {"eth1", kLooseNoRoute}, {"wlan0", kArrive}},
         2,
         net::FirewallState::Unknown,
         {"on eth0, eth1,", "    sysctl -w net.ipv4.conf.eth0.rp_filter=2\n    sysctl -w "
                            "net.ipv4.conf.all.rp_filter=0 net.ipv4.conf.eth1.rp_filter=0"},
         {"wlan0", "firewall"}},
    };
    for (const Case& c : cases) {
        // Each case builds its own facts, so no state carries from one case to the next.
        const auto text = ReplyPathWarning(i18n::kEnglish, Facts(c.decisions, c.allMode, c.firewall));
        // This guards the dereferences below; on failure it returns from the whole test body.
        ASSERT_TRUE(text) << c.name;
        for (const std::string& e : c.expected)
            EXPECT_NE(text->find(e), std::string::npos) << c.name << ": " << e << "\n" << *text;
        for (const std::string& a : c.absent)
            EXPECT_EQ(text->find(a), std::string::npos) << c.name << ": " << a << "\n" << *text;
    }
}

// A space in the helper path and a ';' in an interface name would split or end a shell command, so
// these must come out quoted.
TEST(ReplyPathWarning, CommandsAreQuotedWhereAShellWouldReadThem) {
    ReplyPathFacts facts = Facts({{"br;x", kStrictElsewhere}}, 1);
    facts.helperPath = "/opt/my tools/tavlin-recv-helper";
    const auto text = ReplyPathWarning(i18n::kEnglish, facts);
    ASSERT_TRUE(text);
    EXPECT_NE(text->find("setcap cap_net_raw+ep '/opt/my tools/tavlin-recv-helper'\n"), std::string::npos)
        << *text;
    // The whole name=value argument is quoted, not just the interface name inside it.
    EXPECT_NE(text->find("    sysctl -w 'net.ipv4.conf.br;x.rp_filter=2'"), std::string::npos) << *text;
}

TEST(ReplyPathWarning, EveryLanguageCarriesTheCommandsUnchanged) {
    const ReplyPathFacts facts = Facts({{"eth0", kStrictElsewhere}}, 1, net::FirewallState::Active);
    // This is dereferenced without a check because eth0 drops replies, so the warning is expected.
    const std::string english = *ReplyPathWarning(i18n::kEnglish, facts);
    // Translations may change the prose, but the commands, the interface name and the ports must
    // come through byte for byte.
    for (int language = 0; language < i18n::kLanguageCount; ++language) {
        const auto text = ReplyPathWarning(language, facts);
        ASSERT_TRUE(text);
        EXPECT_NE(text->find("eth0"), std::string::npos) << language;
        EXPECT_NE(text->find("setcap cap_net_raw+ep /usr/libexec/tavlin/tavlin-recv-helper"),
                  std::string::npos);
        EXPECT_NE(text->find("sysctl -w net.ipv4.conf.eth0.rp_filter=2"), std::string::npos);
        // The firewall is Active, so every language must also carry the firewall's ports.
        EXPECT_NE(text->find("8600"), std::string::npos) << "the firewall's ports, language " << language;
        // A placeholder left in a translation shows up as a literal "%s".
        EXPECT_EQ(text->find("%s"), std::string::npos);
        if (language != i18n::kEnglish) {
            // Each language other than English must be an actual translation, not a copy of the
            // English text.
            EXPECT_NE(*text, english) << language;
        }
    }
    // A language index of 7 is expected to give back the English text exactly.
    EXPECT_EQ(*ReplyPathWarning(7, facts), english) << "English is the fallback";
}

} // namespace
