#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <stop_token>
#include <string>

#include "onvif/DeviceUrl.h"

namespace onvif {

// Login for HTTP Digest, used only when the camera answers 401 with a Digest challenge. Basic is
// never offered: it would put the password on the wire.
struct HttpLogin {
    std::string username;
    std::string password;
};

struct HttpLimits {
    std::chrono::milliseconds connectTimeout{3000};
    std::chrono::milliseconds totalTimeout{8000};
    std::size_t maxResponseBytes = std::size_t{64} * 1024; // what the XML layer reads at most
    // A stop asked through it ends a transfer within about a second, as "cancelled": a window that
    // closes does not wait for a camera that is slow to answer.
    std::stop_token stop;
};

struct HttpResult {
    bool transferred = false; // an HTTP answer came (any status)
    long status = 0;
    std::string body;
    std::string error; // why nothing usable came: time-out, refused, too large, ...
};

// POSTs a SOAP 1.2 body to url through libcurl: no redirects, no proxy (the environment's proxy
// settings would send camera traffic elsewhere), http and https only, the answer cut off (and
// reported as an error) beyond maxResponseBytes.
HttpResult HttpPost(const DeviceUrl& url, const std::string& body, const std::string& soapAction,
                    const std::optional<HttpLogin>& login, const HttpLimits& limits = {});

} // namespace onvif
