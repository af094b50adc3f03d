#pragma once

#include <iosfwd>
#include <optional>
#include <string>

#include "onvif/DeviceClient.h"

namespace scan {

// The ONVIF login from --username and --password-file (a file or "-" for standard input, read as
// ReadPassword reads it): none when neither is given. False with a message on err when only one is
// given or the password cannot be read.
bool ReadOnvifLogin(const std::optional<std::string>& username,
                    const std::optional<std::string>& passwordFile, std::istream& in,
                    std::optional<onvif::Credentials>& login, std::ostream& err);

// The message for a camera that refused the login, the same for info and set.
inline constexpr char kLoginRefused[] =
    "the camera refused the login: credentials needed or wrong (give --username and --password-file)";

} // namespace scan
