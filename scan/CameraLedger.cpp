/*
 * Keeps one entry per camera identity across searches and reports which identities to announce or
 * withdraw after each one. Update must run once per search, since a camera's miss count grows by
 * one on each call that lacks it.
 */
#include "scan/CameraLedger.h"

namespace scan {

CameraLedger::CameraLedger(int misses) : m_misses(misses) {}

CameraLedger::Changes CameraLedger::Update(const std::map<std::string, nlohmann::ordered_json>& seen,
                                           const std::string& now) {
    Changes changes;
    for (const auto& [identity, fields] : seen) {
        // try_emplace inserts an empty entry only for a new identity, so `added` alone decides
        // whether firstSeen is set and the camera is announced.
        auto [it, added] = m_entries.try_emplace(identity);
        Entry& entry = it->second;
        entry.missed = 0;
        entry.lastSeen = now;
        if (added)
            entry.firstSeen = now;
        if (added || entry.fields != fields) {
            entry.fields = fields;
            changes.announced.push_back(identity);
        }
    }
    for (auto it = m_entries.begin(); it != m_entries.end();) {
        // An identity that was seen is never counted as missed. With misses 3, a camera absent
        // from three calls in a row is withdrawn on the third; one sighting in between resets its
        // count to 0.
        if (seen.find(it->first) == seen.end() && ++it->second.missed >= m_misses) {
            changes.withdrawn.push_back(it->first);
            it = m_entries.erase(it);
        } else {
            ++it;
        }
    }
    return changes;
}

nlohmann::ordered_json CameraLedger::Message(const std::string& identity) const {
    const auto it = m_entries.find(identity);
    // An unknown identity, such as one already withdrawn, gives a JSON null.
    if (it == m_entries.end())
        return nullptr;
    nlohmann::ordered_json message = it->second.fields;
    message["first_seen"] = it->second.firstSeen;
    message["last_seen"] = it->second.lastSeen;
    return message;
}

std::vector<std::string> CameraLedger::Identities() const {
    std::vector<std::string> identities;
    identities.reserve(m_entries.size());
    for (const auto& entry : m_entries)
        identities.push_back(entry.first);
    return identities;
}

} // namespace scan
