/*
 * Runs tavlin-scan or any program in a lab host through one runner that waits up to a minute and
 * reads the captured output back. It builds the command lines that switch to user 65534 or set the
 * receive helper, and splits CSV output into records.
 */
#include "tests/lab/ScanRun.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace scantest {

namespace {

// Prefix that sets the real and effective user and group to 65534 and drops the supplementary
// groups before running the rest of the command line.
const std::vector<std::string> kAsNobody = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};

// Runs argv in host to its end: its status and output.
ScanResult RunToEnd(lab::Lab& lab, const std::vector<std::string>& argv, const std::string& host) {
    // A counter shared by every call gives each run its own output file, so one run never reads an
    // earlier run's output.
    static int run = 0;
    const std::string out = lab.Dir() + "/scan-" + std::to_string(run++) + ".out";
    const int pid = lab.Spawn(host, argv, out);
    ScanResult result;
    const auto status = lab.WaitExit(pid, std::chrono::seconds(60));
    // A program still running after 60 seconds fails the test with an exception, because no status
    // exists to return.
    if (!status)
        throw std::runtime_error("tavlin-scan did not end");
    result.status = *status;
    std::ifstream in(out, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    result.output = text.str();
    return result;
}

} // namespace

ScanResult RunScan(lab::Lab& lab, const std::vector<std::string>& args, const std::string& host) {
    std::vector<std::string> argv{TAVLIN_SCAN_PATH};
    argv.insert(argv.end(), args.begin(), args.end());
    return RunToEnd(lab, argv, host);
}

ScanResult RunProgram(lab::Lab& lab, const std::vector<std::string>& argv, const std::string& host) {
    return RunToEnd(lab, argv, host);
}

std::string Retained(lab::Lab& lab, const std::string& address, const std::string& topic, int seconds) {
    // With -v each message is printed with its topic first, which gives the "TOPIC PAYLOAD" lines.
    return RunToEnd(lab, {"mosquitto_sub", "-h", address, "-W", std::to_string(seconds), "-v", "-t", topic},
                    "")
        .output;
}

bool CanRunAsNobody(lab::Lab& lab) {
    std::vector<std::string> argv = kAsNobody;
    // The command succeeds only when setpriv could take on user 65534.
    argv.emplace_back("true");
    return lab.Run("", argv) == 0;
}

ScanResult RunScanWith(lab::Lab& lab, const std::vector<std::string>& args, const std::string& helper,
                       bool asNobody) {
    std::vector<std::string> argv = asNobody ? kAsNobody : std::vector<std::string>{};
    // env sets the helper variable for the scan alone, after any switch of user.
    argv.insert(argv.end(), {"env", "TAVLIN_RECV_HELPER=" + helper, TAVLIN_SCAN_PATH});
    argv.insert(argv.end(), args.begin(), args.end());
    return RunToEnd(lab, argv, "");
}

std::vector<std::vector<std::string>> ReadCsv(const std::string& text) {
    std::vector<std::vector<std::string>> records;
    std::vector<std::string> record;
    std::string field;
    bool quoted = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quoted) {
            // Inside quotes a doubled quote stands for one: "a""b" gives a"b.
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
                field += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            record.push_back(field);
            field.clear();
        } else if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            record.push_back(field);
            field.clear();
            records.push_back(record);
            record.clear();
            ++i;
        } else {
            field += c;
        }
    }
    // Keeps a last record that has no CRLF after it. Text that ends in CRLF leaves both empty, so
    // "a,b\r\n" yields exactly one record {a, b}.
    if (!field.empty() || !record.empty()) {
        record.push_back(field);
        records.push_back(record);
    }
    return records;
}

} // namespace scantest
