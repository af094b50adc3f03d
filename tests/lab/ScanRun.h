#pragma once

#include <string>
#include <vector>

#include "tools/lab/Lab.h"

namespace scantest {

struct ScanResult {
    int status = -1;
    std::string output; // standard output and standard error together
};

// Runs tavlin-scan with args in host ("" = the pc) to its end.
ScanResult RunScan(lab::Lab& lab, const std::vector<std::string>& args, const std::string& host = "");
// Runs any program (argv[0] a path) in host to its end, as RunScan does.
ScanResult RunProgram(lab::Lab& lab, const std::vector<std::string>& argv, const std::string& host = "");

// What the broker at address keeps under topic, as "TOPIC PAYLOAD" lines: Debian's mosquitto_sub,
// run in the pc until no message came for seconds.
std::string Retained(lab::Lab& lab, const std::string& address, const std::string& topic, int seconds = 1);

// Whether the lab can run a program as user 65534 (subordinate ids are granted).
bool CanRunAsNobody(lab::Lab& lab);
// Runs tavlin-scan with args in the pc, TAVLIN_RECV_HELPER=helper in its environment, as user 65534
// when asNobody (else as root).
ScanResult RunScanWith(lab::Lab& lab, const std::vector<std::string>& args, const std::string& helper,
                       bool asNobody);

// RFC 4180 records: quoted fields may hold commas, doubled quotes and line breaks; records end
// with CRLF.
std::vector<std::vector<std::string>> ReadCsv(const std::string& text);

} // namespace scantest
