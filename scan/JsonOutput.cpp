/*
 * Makes JSON printable whatever bytes its texts hold: Valid rebuilds arrays and objects
 * recursively, passing every string value and every key through host::ValidUtf8. JsonDump then
 * dumps the rebuilt copy, so dump never meets invalid UTF-8.
 */
#include "scan/JsonOutput.h"

#include "platform/host/CodePage.h"

namespace scan {
namespace {

nlohmann::ordered_json Valid(const nlohmann::ordered_json& value) {
    if (value.is_string())
        return host::ValidUtf8(value.get_ref<const std::string&>());
    if (value.is_array()) {
        nlohmann::ordered_json array = nlohmann::ordered_json::array();
        for (const auto& element : value)
            array.push_back(Valid(element));
        return array;
    }
    if (value.is_object()) {
        nlohmann::ordered_json object = nlohmann::ordered_json::object();
        for (const auto& [key, element] : value.items())
            object[host::ValidUtf8(key)] = Valid(element);
        return object;
    }
    // Numbers, booleans and null are returned as they are.
    return value;
}

} // namespace

std::string JsonDump(const nlohmann::ordered_json& value, int indent) {
    return Valid(value).dump(indent);
}

} // namespace scan
