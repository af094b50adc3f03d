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

// RFC 4180 records: quoted fields may hold commas, doubled quotes and line breaks; records end
// with CRLF.
std::vector<std::vector<std::string>> ReadCsv(const std::string& text);

} // namespace scantest
