/*
 * Turns texts into RFC 4180 CSV fields and records, and marks text cells that would start a
 * formula.
 */
#include "scan/CsvText.h"

namespace scan {

std::string CsvField(std::string_view text) {
    // A field without a comma, a quote, CR or LF is written as it is, e.g. `a"b` becomes `"a""b"`.
    if (text.find_first_of(",\"\r\n") == std::string_view::npos)
        return std::string(text);
    std::string out = "\"";
    for (char c : text) {
        if (c == '"')
            out += '"';
        out += c;
    }
    out += '"';
    return out;
}

std::string CsvTextCell(std::string_view text) {
    constexpr std::string_view kFormulaStarts = "=+-@\t\r";
    // An empty text stays empty; "-5" as text becomes "'-5".
    if (text.empty() || kFormulaStarts.find(text.front()) == std::string_view::npos)
        return std::string(text);
    return "'" + std::string(text);
}

std::string CsvRecord(const std::vector<std::string>& fields) {
    std::string line;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i > 0)
            line += ',';
        line += CsvField(fields[i]);
    }
    // An empty field list still gives a line: just CRLF.
    line += "\r\n";
    return line;
}

} // namespace scan
