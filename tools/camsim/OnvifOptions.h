#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace camsim {

// The ONVIF device service camsim serves over HTTP, and how it behaves.
struct OnvifOptions {
    std::string address; // the camera's address; the service listens there
    std::uint16_t port = 80;
    int prefixLength = 24;
    std::string gateway;             // default: a.b.c.1 of the address
    std::string dns;                 // default: the gateway
    std::string user = "admin";      // the login, when password is not empty
    std::string password;            // empty: no call needs credentials
    long clockOffsetSeconds = 0;     // the camera's clock runs this far from the host's
    bool digestOnly = false;         // HTTP Digest only; a UsernameToken counts for nothing
    bool rebootNeeded = false;       // a new address takes effect only at SystemReboot
    bool ignoreSets = false;         // Set calls answered as done, nothing changed (--ignore-sets)
    std::vector<std::string> refuse; // calls answered with ActionNotSupported
};

} // namespace camsim
