#pragma once

#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "scan/FoundCamera.h"

namespace scan {

// One field of a listed camera as tavlin-scan prints it. The names are the JSON keys and the CSV
// header: scripts rely on them, so they never change (new fields go at the end).
struct CameraField {
    const char* name;
    std::variant<std::string, long long, bool> value;
};

// Every field of the camera, in a fixed order. Texts are the bytes the camera sent, read up to their
// first NUL within their width: any bytes at all, which each output makes safe in its own way. The
// password the camera reports is a secret: only whether there is one is given.
std::vector<CameraField> CameraFields(const FoundCamera& camera);

// The fields as one JSON object: texts exact where they are valid UTF-8, each invalid sequence
// U+FFFD.
nlohmann::ordered_json CameraJson(const FoundCamera& camera);

// The fields as CSV cells: texts as host::ShownText shows them, guarded against formulas
// (CsvTextCell); booleans "true" / "false", numbers in decimal.
std::vector<std::string> CameraCsvCells(const FoundCamera& camera);
std::vector<std::string> CameraFieldNames();

// What tells cameras apart across searches: the protocol and the P2P ID ("dh:ABC"), the address
// where the P2P ID is empty ("moi:10.0.0.6"), an ONVIF camera's endpoint reference
// ("onvif:urn:uuid:..."). The camera's bytes, unchanged.
std::string CameraIdentity(const FoundCamera& camera);

} // namespace scan
