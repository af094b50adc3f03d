#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace scan {

// RFC 4180: a field holding a comma, a double quote, CR or LF is enclosed in double quotes, and each
// double quote inside is doubled. A record ends with CRLF.
std::string CsvField(std::string_view text);
std::string CsvRecord(const std::vector<std::string>& fields);

// A text cell that no spreadsheet takes for a formula: a text that starts with =, +, -, @, TAB or CR
// gets a leading ' (the mark spreadsheets read as "this cell is text"); any other stays as it is.
// Numbers are not texts: a negative number keeps its sign.
std::string CsvTextCell(std::string_view text);

} // namespace scan
