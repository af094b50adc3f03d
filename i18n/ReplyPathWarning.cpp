/*
 * Builds the warning shown when camera replies are dropped by reverse-path filtering.
 * ReplyPathWarning returns nothing if a packet socket receives. Otherwise it checks each interface
 * and collects those whose replies do not arrive, with one indented sysctl remedy each. It then
 * fills the three marks of the localized text with the names, the setcap line and the remedies,
 * and appends the firewall note when a firewall is active.
 */
#include "i18n/ReplyPathWarning.h"

#include "i18n/ReplyPathTexts.h"
#include "platform/host/ShownText.h"

namespace {

// Replaces the "%s" marks of format in order; texts are used whole, never read as formats.
std::string Fill(const std::string& format, const std::vector<std::string>& values) {
    std::string out;
    std::size_t next = 0;
    std::size_t from = 0;
    for (std::size_t at = format.find("%s"); at != std::string::npos; at = format.find("%s", from)) {
        out += format.substr(from, at - from);
        // A mark with no value left becomes empty, so a text with a fourth "%s" loses that mark
        // rather than reading past values.
        out += next < values.size() ? values[next++] : std::string();
        from = at + 2;
    }
    return out + format.substr(from);
}

} // namespace

std::string HelperGrantCommand(const std::string& helperPath) {
    return host::ShellCommand({"setcap", "cap_net_raw+ep", helperPath});
}

std::optional<std::string> ReplyPathWarning(int language, const ReplyPathFacts& facts) {
    if (facts.packetSockets)
        return std::nullopt;
    std::string names;
    std::string sysctlLines;
    for (const std::string& name : facts.interfaces) {
        const net::OutsideReplies r = facts.check(name);
        if (r.arrive)
            continue;
        // Without a configuredMode function the "all" value is taken as 0.
        const int allMode = facts.configuredMode ? facts.configuredMode("all") : 0;
        const std::string line = "    " + net::ReversePathRemedy(name, r, allMode);
        names += (names.empty() ? "" : ", ") + name;
        sysctlLines += (sysctlLines.empty() ? "" : "\n") + line;
    }
    if (names.empty())
        return std::nullopt;
    std::string text = Fill(i18n::ReplyPathWarningText(language),
                            {names, HelperGrantCommand(facts.helperPath), sysctlLines});
    if (facts.firewall && facts.firewall() == net::FirewallState::Active)
        text += i18n::ReplyPathFirewallText(language);
    return text;
}
