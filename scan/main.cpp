// tavlin-scan: the window's camera discovery on the command line.
#include <exception>
#include <iostream>

#include <CLI/CLI.hpp>

#include "scan/ExitStatus.h"
#include "scan/ListCommand.h"

namespace {

constexpr double kMaxWaitSeconds = 3600.0;

void AddSearchOptions(CLI::App& app, scan::SearchOptions& search) {
    app.add_option("--wait", search.waitSeconds, "Seconds to wait for replies after the bursts (default 2)")
        ->check(CLI::Range(0.0, kMaxWaitSeconds));
    app.add_option("--interface", search.interfaceName, "Search only from this interface's addresses");
    app.add_option("--protocol", search.protocol, "Search only by this protocol: dh or moi")
        ->check(CLI::IsMember({"dh", "moi"}));
}

void AddListOptions(CLI::App& app, scan::ListOptions& list, bool& json, bool& csv) {
    AddSearchOptions(app, list.search);
    auto* jsonFlag = app.add_flag("--json", json, "Print every field of every camera as one JSON array");
    auto* csvFlag = app.add_flag("--csv", csv, "Print every field of every camera as CSV with a header row");
    jsonFlag->excludes(csvFlag);
}

int Run(int argc, char** argv) {
    CLI::App app{"tavlin-scan: finds IP cameras on the local network (DH and MO_I protocols) and "
                 "changes their network settings.",
                 "tavlin-scan"};
    app.require_subcommand(0, 1);

    scan::ListOptions list;
    bool json = false;
    bool csv = false;
    AddListOptions(app, list, json, csv);
    CLI::App* listCommand =
        app.add_subcommand("list", "Search once and list the cameras (the default command)");
    AddListOptions(*listCommand, list, json, csv);

    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForAllHelp& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        std::cerr << "tavlin-scan: " << e.what() << "\n";
        std::cerr << "Run with --help for more information.\n";
        return scan::kExitUsage;
    }

    list.format = json ? scan::ListFormat::Json : csv ? scan::ListFormat::Csv : scan::ListFormat::Table;
    return scan::RunList(list, std::cout, std::cerr);
}

} // namespace

int main(int argc, char** argv) {
    // Nothing escapes: an unexpected failure is reported and has a status of its own.
    try {
        return Run(argc, argv);
    } catch (const std::exception& e) {
        std::cerr << "tavlin-scan: " << e.what() << "\n";
    } catch (...) {
        std::cerr << "tavlin-scan: unexpected failure\n";
    }
    return scan::kExitInternal;
}
