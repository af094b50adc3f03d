#pragma once

#include <string>

#include <nlohmann/json.hpp>

namespace scan {

// The JSON text of value, every string in it (and every key) made valid UTF-8 first: bytes that are
// valid UTF-8 stay exactly as they are (the JSON escapes control characters itself), each invalid
// sequence becomes U+FFFD. Texts from cameras and from the host (interface names, paths) can hold
// any bytes; none of them can stop the output. indent as nlohmann::json::dump takes it (-1: one line).
std::string JsonDump(const nlohmann::ordered_json& value, int indent = -1);

} // namespace scan
