#pragma once

// tavlin-scan's exit statuses: scripts branch on them, so the numbers never change.
namespace scan {
inline constexpr int kExitOk = 0;           // done; a search that finds nothing is done too
inline constexpr int kExitNotConfirmed = 1; // a change the camera did not confirm in time
inline constexpr int kExitUsage = 2;        // bad usage or input; nothing was sent
inline constexpr int kExitNoInterface = 3;  // no local IPv4 address to search from
inline constexpr int kExitNoBroker = 3;     // the same for the site view: no broker to read from
inline constexpr int kExitRefused = 4;      // the broker refused the login
inline constexpr int kExitInternal = 70;    // an unexpected failure inside the program (as sysexits)
} // namespace scan
