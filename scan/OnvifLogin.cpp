/*
 * Turns the optional --username and --password-file pair into ONVIF credentials: it accepts both
 * or neither, and reads the password through ReadPassword.
 */
#include "scan/OnvifLogin.h"

#include <ostream>

#include "scan/ArgumentCheck.h"

namespace scan {

bool ReadOnvifLogin(const std::optional<std::string>& username,
                    const std::optional<std::string>& passwordFile, std::istream& in,
                    std::optional<onvif::Credentials>& login, std::ostream& err) {
    // The login is reset first, so the "neither given" case and every false return leave no login
    // from an earlier call.
    login.reset();
    if (!username && !passwordFile)
        return true;
    if (!username || !passwordFile) {
        err << "tavlin-scan: "
            << (username ? "--username needs --password-file" : "--password-file needs --username") << "\n";
        return false;
    }
    std::string password;
    if (!ReadPassword(*passwordFile, in, password, err))
        return false;
    login = onvif::Credentials{*username, std::move(password)};
    return true;
}

} // namespace scan
