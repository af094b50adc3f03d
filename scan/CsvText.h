#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace scan {

// RFC 4180: a field holding a comma, a double quote, CR or LF is enclosed in double quotes, and each
// double quote inside is doubled. A record ends with CRLF.
std::string CsvField(std::string_view text);
std::string CsvRecord(const std::vector<std::string>& fields);

} // namespace scan
