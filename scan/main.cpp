// tavlin-scan: the window's camera discovery on the command line.
#include <exception>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "scan/AgentCommand.h"
#include "scan/ExitStatus.h"
#include "scan/ExplainCommand.h"
#include "scan/HomeAssistant.h"
#include "scan/InfoCommand.h"
#include "scan/ListCommand.h"
#include "scan/MatchCommand.h"
#include "scan/OptionFile.h"
#include "scan/SetCommand.h"
#include "scan/SiteCommand.h"
#include "scan/WatchCommand.h"

namespace {

// This is the upper bound of every wait validated here: --wait of list, set, match, explain,
// agent, info and site, and the --watch interval. CLI::Range turns a larger value into a parse
// error before any command runs.
constexpr double kMaxWaitSeconds = 3600.0;
// This bounds --timeout for set and match, checked the same way.
constexpr double kMaxTimeoutSeconds = 3600.0;

// An option given on the command line becomes the optional's value.
template <class T> void TakeIfGiven(const CLI::Option* option, const T& value, std::optional<T>& out) {
    // count() is how many times the option appeared. An option left out leaves the optional empty,
    // even though the plain variable it was parsed into holds a default. This is what lets a
    // command tell "not given" apart from a given zero or empty string.
    if (option->count() > 0)
        out = value;
}

// The top-level app, list, set, match, explain and agent all use this, each with its own
// SearchOptions. info declares its own --wait and --interface and has no --protocol.
void AddSearchOptions(CLI::App& app, scan::SearchOptions& search) {
    // The range is inclusive, so 0 seconds is accepted.
    app.add_option("--wait", search.waitSeconds, "Seconds to wait for replies after the bursts (default 2)")
        ->check(CLI::Range(0.0, kMaxWaitSeconds));
    app.add_option("--interface", search.interfaceName, "Search only from this interface's addresses");
    app.add_option("--protocol", search.protocol, "Search only by this protocol: dh, moi or onvif")
        ->check(CLI::IsMember({"dh", "moi", "onvif"}));
}

// How long a change may take to be confirmed: `what` says whose confirmation is awaited.
void AddTimeoutOption(CLI::App& app, double& seconds, const std::string& what) {
    // `what` changes only the help text. set and match share the same bounds.
    app.add_option("--timeout", seconds, "Seconds to wait for " + what + " to confirm (default 10)")
        ->check(CLI::Range(0.0, kMaxTimeoutSeconds));
}

// This is called for both the app itself and the list subcommand, with the same variables. So
// `tavlin-scan --json` and `tavlin-scan list --json` fill the same ListOptions and flags.
void AddListOptions(CLI::App& app, scan::ListOptions& list, bool& json, bool& csv, double& watch) {
    AddSearchOptions(app, list.search);
    // The lower bound of 0.1 keeps a given interval positive. This is why Run can treat a watch of
    // 0, the value it starts with, as "not given".
    app.add_option("--watch", watch,
                   "Search every N seconds until interrupted; one JSON line per camera that appears, "
                   "disappears or changes")
        ->check(CLI::Range(0.1, kMaxWaitSeconds));
    auto* jsonFlag = app.add_flag("--json", json, "Print every field of every camera as one JSON array");
    auto* csvFlag = app.add_flag("--csv", csv, "Print every field of every camera as CSV with a header row");
    // Giving both flags is a parse error. --watch excludes neither, and when it is given, Run
    // ignores --json and --csv.
    jsonFlag->excludes(csvFlag);
}

// The broker and how to log in to it, shared by agent and site. No password on the command line:
// only a file or standard input.
void AddBrokerOptions(CLI::App& app, scan::BrokerArguments& broker, std::string& site) {
    // Any command using these options fails to parse without --broker.
    app.add_option("--broker", broker.url, "The MQTT broker: mqtt://HOST[:PORT] or mqtts://HOST[:PORT]")
        ->required();
    app.add_option("--site", site, "The site's name, one topic level (default \"default\")");
    app.add_option("--username", broker.username, "User name of the broker's login");
    // The password is only ever named by a file. A value of "-" is passed on as given.
    app.add_option("--password-file", broker.passwordFile,
                   "File holding the broker password (- for standard input)");
    app.add_option("--cafile", broker.caFile, "CA certificate that signed the broker's (mqtts)");
    app.add_option("--cert", broker.certFile, "Client certificate (mqtts, with --key)");
    app.add_option("--key", broker.keyFile, "Client certificate's key (mqtts, with --cert)");
}

// Declares every subcommand and its options, expands option files and parses the result. It then
// hands over to the one subcommand parsed, or to watch or list when none was. Its return value is
// the process's exit status.
int Run(int argc, char** argv) {
    CLI::App app{"tavlin-scan: finds IP cameras on the local network (DH and MO_I protocols) and "
                 "changes their network settings.",
                 "tavlin-scan"};
    // Zero or one subcommand is allowed. None falls through to the list defaults at the end, and
    // naming two is a parse error.
    app.require_subcommand(0, 1);

    scan::ListOptions list;
    bool json = false;
    bool csv = false;
    double watch = 0;
    // The list options are also put on the top-level app, so they work without naming "list".
    AddListOptions(app, list, json, csv, watch);
    CLI::App* listCommand =
        app.add_subcommand("list", "Search once and list the cameras (the default command)");
    AddListOptions(*listCommand, list, json, csv, watch);

    scan::SetOptions set;
    // The set options are parsed into these plain locals. After parsing, TakeIfGiven copies only
    // the given ones into set's optionals.
    struct {
        std::string ip, mask, gateway, dns, user, passwordFile, dhcp, username;
        int port = 0;
    } given;
    CLI::App* setCommand = app.add_subcommand(
        "set", "Change a camera's network settings, then search until it answers with them");
    setCommand
        ->add_option("CAMERA", set.camera,
                     "The camera's P2P ID, ONVIF endpoint (urn:uuid:...) or current IPv4 address (with "
                     "--protocol onvif: its address, a.b.c.d[:PORT])")
        ->required();
    AddSearchOptions(*setCommand, set.search);
    // The Option pointers are kept so that count() can be checked once parsing is done.
    const CLI::Option* ipOption = setCommand->add_option("--ip", given.ip, "New IPv4 address");
    const CLI::Option* maskOption = setCommand->add_option("--mask", given.mask, "New subnet mask");
    const CLI::Option* gatewayOption =
        setCommand->add_option("--gateway", given.gateway, "New default gateway");
    const CLI::Option* dnsOption = setCommand->add_option("--dns", given.dns, "New DNS server");
    // The port is range-checked at parse time. The 0 in given reaches set.port only if --port was
    // given.
    const CLI::Option* portOption =
        setCommand->add_option("--port", given.port, "New HTTP port")->check(CLI::Range(1, 65535));
    const CLI::Option* userOption =
        setCommand->add_option("--user", given.user, "User name of the camera's login");
    const CLI::Option* passwordOption =
        setCommand->add_option("--password-file", given.passwordFile,
                               "File holding the password (- for standard input); ONVIF: the login's");
    const CLI::Option* usernameOption =
        setCommand->add_option("--username", given.username, "User name of an ONVIF camera's login");
    // IsMember limits the value to "on" or "off", and it is passed on as that string.
    const CLI::Option* dhcpOption =
        setCommand->add_option("--dhcp", given.dhcp, "DHCP on or off (DH cameras)")
            ->check(CLI::IsMember({"on", "off"}));
    AddTimeoutOption(*setCommand, set.timeoutSeconds, "the camera");

    scan::InfoOptions info;
    std::string infoUsername, infoPasswordFile;
    CLI::App* infoCommand = app.add_subcommand(
        "info", "Read an ONVIF camera's device information and network settings from its device service");
    infoCommand
        ->add_option("CAMERA", info.camera,
                     "The camera's IPv4 address, a.b.c.d or a.b.c.d:PORT (HTTP port), or its endpoint "
                     "(urn:uuid:...) or P2P ID, found by an ONVIF search")
        ->required();
    // info declares --wait and --interface itself rather than through AddSearchOptions, so it
    // accepts no --protocol.
    infoCommand
        ->add_option("--wait", info.search.waitSeconds,
                     "Seconds to wait for replies when CAMERA is found by a search (default 2)")
        ->check(CLI::Range(0.0, kMaxWaitSeconds));
    infoCommand->add_option("--interface", info.search.interfaceName,
                            "Search only from this interface's addresses");
    const CLI::Option* infoUserOption =
        infoCommand->add_option("--username", infoUsername, "User name of the camera's login");
    const CLI::Option* infoPasswordOption = infoCommand->add_option(
        "--password-file", infoPasswordFile, "File holding the login's password (- for standard input)");
    infoCommand->add_flag("--json", info.json, "Print everything read as one JSON object");

    scan::MatchOptions match;
    CLI::App* matchCommand = app.add_subcommand(
        "match", "Move a camera outside the PC's subnets into the network of the interface it was found on");
    // CAMERA is not required here. Whether CAMERA, --all-outside, both or neither may be given is
    // left to RunMatch.
    matchCommand->add_option("CAMERA", match.camera, "The camera's P2P ID or current IPv4 address");
    matchCommand->add_flag("--all-outside", match.allOutside, "Every camera outside the PC's subnets");
    AddSearchOptions(*matchCommand, match.search);
    AddTimeoutOption(*matchCommand, match.timeoutSeconds, "each camera");

    scan::ExplainOptions explain;
    CLI::App* explainCommand = app.add_subcommand(
        "explain",
        "Why a camera may be missing: addresses and slots, what was sent and received, cameras outside");
    AddSearchOptions(*explainCommand, explain.search);
    explainCommand->add_flag("--json", explain.json, "Print the whole diagnosis as one JSON object");

    scan::AgentOptions agent;
    CLI::App* agentCommand = app.add_subcommand(
        "agent", "Search every --every seconds and keep the cameras found on an MQTT broker");
    AddBrokerOptions(*agentCommand, agent.broker, agent.site);
    AddSearchOptions(*agentCommand, agent.search);
    agentCommand->add_option("--name", agent.name, "This agent's name, one topic level (default: host name)");
    agentCommand->add_option("--every", agent.everySeconds, "Seconds between searches (default 30)")
        ->check(CLI::Range(0.1, 86400.0));
    agentCommand
        ->add_option("--misses", agent.misses,
                     "Searches a camera may miss in a row before it is removed (default 3)")
        ->check(CLI::Range(1, 1000));

    // Read before parsing (ExpandOptionFiles): named here for --help.
    std::string configFile;
    // ExpandOptionFiles has already handled --config before parsing, so configFile is never read
    // afterwards.
    agentCommand->add_option("--config", configFile,
                             "Read further options from FILE, one a line: NAME VALUE (broker mqtt://HOST), "
                             "# for comments");

    // expected(0, 1) lets --homeassistant appear without a value. In that case Run fills in the
    // default prefix after parsing.
    CLI::Option* homeAssistantOption =
        agentCommand
            ->add_option(
                "--homeassistant", agent.homeAssistantPrefix,
                "Also publish Home Assistant MQTT discovery configs, under PREFIX (default homeassistant)")
            ->expected(0, 1);

    scan::SiteOptions site;
    CLI::App* siteCommand = app.add_subcommand(
        "site", "Print every camera and agent of a site as its agents keep them on the broker");
    AddBrokerOptions(*siteCommand, site.broker, site.site);
    siteCommand->add_option("--wait", site.waitSeconds, "Seconds to read the broker's messages (default 2)")
        ->check(CLI::Range(0.0, kMaxWaitSeconds));
    auto* siteJson = siteCommand->add_flag("--json", site.json, "Print the site as one JSON object");
    auto* siteCsv = siteCommand->add_flag("--csv", site.csv, "Print one CSV row per camera and agent");
    auto* siteWatch = siteCommand->add_flag(
        "--watch", site.watch,
        "Stay subscribed until interrupted; one JSON line per camera or agent that appears, changes, goes "
        "offline or disappears");
    siteJson->excludes(siteCsv);
    siteWatch->excludes(siteJson)->excludes(siteCsv);

    // Option files are expanded on the raw arguments before CLI11 sees them, and their problems
    // are written to std::cerr. An empty result ends with the usage status.
    const auto args =
        scan::ExpandOptionFiles(std::vector<std::string>(argv, argv + argc), "agent", std::cerr);
    if (!args)
        return scan::kExitUsage;
    // These pointers stay valid because args is a local that outlives the parse below.
    std::vector<const char*> expanded;
    expanded.reserve(args->size());
    for (const std::string& a : *args)
        expanded.push_back(a.c_str());
    try {
        app.parse(static_cast<int>(expanded.size()), expanded.data());
    } catch (const CLI::CallForHelp& e) {
        // Help arrives as a CLI11 exception. app.exit prints the help and returns the exit code
        // CLI11 attaches to it.
        return app.exit(e);
    } catch (const CLI::CallForAllHelp& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        // Other parse errors are reported in tavlin-scan's own format rather than through
        // app.exit, and they map to kExitUsage.
        std::cerr << "tavlin-scan: " << e.what() << "\n";
        std::cerr << "Run with --help for more information.\n";
        return scan::kExitUsage;
    }

    // At most one subcommand can be parsed, so the order of these checks only decides what happens
    // when none was: the fall-through to watch or list.
    if (setCommand->parsed()) {
        TakeIfGiven(ipOption, given.ip, set.ip);
        TakeIfGiven(maskOption, given.mask, set.mask);
        TakeIfGiven(gatewayOption, given.gateway, set.gateway);
        TakeIfGiven(dnsOption, given.dns, set.dns);
        TakeIfGiven(portOption, given.port, set.port);
        TakeIfGiven(userOption, given.user, set.user);
        TakeIfGiven(passwordOption, given.passwordFile, set.passwordFile);
        TakeIfGiven(usernameOption, given.username, set.username);
        TakeIfGiven(dhcpOption, given.dhcp, set.dhcp);
        // std::cin is handed over because a --password-file of "-" means standard input.
        return scan::RunSet(set, std::cin, std::cout, std::cerr);
    }

    if (infoCommand->parsed()) {
        TakeIfGiven(infoUserOption, infoUsername, info.username);
        TakeIfGiven(infoPasswordOption, infoPasswordFile, info.passwordFile);
        return scan::RunInfo(info, std::cin, std::cout, std::cerr);
    }

    if (agentCommand->parsed()) {
        // --homeassistant without a value leaves the prefix empty, and that becomes the default
        // prefix. An explicit value is kept.
        if (homeAssistantOption->count() > 0 && agent.homeAssistantPrefix.empty())
            agent.homeAssistantPrefix = scan::kHomeAssistantPrefix;
        return scan::RunAgent(agent, std::cin, std::cerr);
    }

    if (siteCommand->parsed())
        return scan::RunSite(site, std::cin, std::cout, std::cerr);

    if (matchCommand->parsed())
        return scan::RunMatch(match, std::cout, std::cerr);

    if (explainCommand->parsed())
        return scan::RunExplain(explain, std::cout, std::cerr);

    // watch stays 0 unless --watch was given. Only the search options go to RunWatch, and the
    // output format flags play no part.
    if (watch > 0)
        return scan::RunWatch(list.search, watch, std::cout, std::cerr);
    // --json and --csv exclude each other, so at most one of them is set. Neither means the
    // aligned table.
    list.format = json ? scan::ListFormat::Json : csv ? scan::ListFormat::Csv : scan::ListFormat::Table;
    return scan::RunList(list, std::cout, std::cerr);
}

} // namespace

// Every normal exit status comes from Run. An exception of any kind that escapes it is reported on
// std::cerr.
int main(int argc, char** argv) {
    // Nothing escapes: an unexpected failure is reported and has a status of its own.
    try {
        return Run(argc, argv);
    } catch (const std::exception& e) {
        std::cerr << "tavlin-scan: " << e.what() << "\n";
    } catch (...) {
        std::cerr << "tavlin-scan: unexpected failure\n";
    }
    // This is reached only after one of the catches above.
    return scan::kExitInternal;
}
