#pragma once

#include <cstdint>
#include <string>
#include <vector>

// What WS-Discovery tells of an ONVIF camera beyond its list row. It rides beside the row's record,
// never inside it: the record keeps its fixed width. Every text is the camera's own (scopes
// percent-decoded), any bytes at all: outputs make them safe in their own way.
struct OnvifFacts {
    std::string endpoint; // the endpoint reference ("urn:uuid:..."): the camera's identity
    std::vector<std::string> types;
    std::vector<std::string> scopes;
    // Every XAddr as sent. Only the one whose host is the reply's source address gives the row its
    // port; one on another host is shown, never opened or called.
    std::vector<std::string> xaddrs;
    std::string name;     // from the name scope
    std::string hardware; // from the hardware scope
    std::string location; // from the location scope
    std::uint32_t metadataVersion = 0;
    bool bye = false; // the camera said Bye: it is leaving the network
};
