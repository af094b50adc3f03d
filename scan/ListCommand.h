#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "scan/Discovery.h"
#include "scan/FoundCamera.h"

namespace scan {

enum class ListFormat { Table, Json, Csv };

// What narrows a search, shared by every command that searches.
struct SearchOptions {
    double waitSeconds = 2.0;  // after the bursts
    std::string interfaceName; // "" for every interface
    std::string protocol;      // "dh", "moi", "onvif" or "" for all
};

struct ListOptions {
    SearchOptions search;
    ListFormat format = ListFormat::Table;
};

// The cameras in the chosen format: the aligned table (a header row even when nothing was found),
// one JSON array, or CSV with a header row.
std::string FormatCameras(const std::vector<FoundCamera>& cameras, ListFormat format);

// Checks options that the parser cannot: a message on err naming the bad argument and false when
// one is wrong.
bool CheckSearchOptions(const SearchOptions& options, std::ostream& err);

// The discovery the options ask for: both protocols unless one is named, every interface unless one
// is named.
DiscoveryOptions DiscoveryFor(const SearchOptions& options);

// Opens the discovery's slots; where none can search, says so on err (naming the interface asked for)
// and returns false.
bool StartDiscovery(Discovery& discovery, const SearchOptions& options, std::ostream& err);

// One search, then the cameras on out. Returns the exit status.
int RunList(const ListOptions& options, std::ostream& out, std::ostream& err);

} // namespace scan
