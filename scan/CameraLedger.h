#pragma once

#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace scan {

// What an agent has told the broker about its cameras, search after search: a camera is announced
// when it first answers or when any of its fields changes, and withdrawn once it has been missed in
// `misses` searches in a row. Times are texts (RFC 3339) handed in by the caller.
class CameraLedger {
  public:
    explicit CameraLedger(int misses);

    struct Changes {
        std::vector<std::string> announced; // identities whose message is new or different
        std::vector<std::string> withdrawn; // identities missed too often, now forgotten
    };

    // One search's cameras by identity (CameraIdentity) with their fields (CameraJson).
    Changes Update(const std::map<std::string, nlohmann::ordered_json>& seen, const std::string& now);

    // The camera's message: its fields, then first_seen and last_seen.
    nlohmann::ordered_json Message(const std::string& identity) const;
    // Every camera still held, in identity order.
    std::vector<std::string> Identities() const;

  private:
    // The JSON value's members may allocate while copied; Entry is only ever built in place.
    struct Entry { // NOLINT(bugprone-exception-escape)
        nlohmann::ordered_json fields;
        std::string firstSeen;
        std::string lastSeen;
        int missed = 0;
    };
    std::map<std::string, Entry> m_entries;
    int m_misses;
};

} // namespace scan
