#pragma once

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <system_error>

namespace labhelper {

// Packet sockets among the descriptors of the process at proc ("/proc/self", "/proc/PID"): its
// socket inodes against its network namespace's packet table.
inline int PacketSocketsOf(const std::string& proc) {
    std::set<std::string> inodes;
    std::ifstream table(proc + "/net/packet");
    std::string line;
    std::getline(table, line); // header; the inode is the last column
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string field, last;
        while (fields >> field)
            last = field;
        inodes.insert(last);
    }
    int count = 0;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(proc + "/fd", ec)) {
        const std::string target = std::filesystem::read_symlink(entry.path(), ec).string();
        if (!ec && target.rfind("socket:[", 0) == 0 && inodes.count(target.substr(8, target.size() - 9)) != 0)
            ++count;
    }
    return count;
}

} // namespace labhelper
