#pragma once

#include <chrono>
#include <string>
#include <string_view>

namespace camsim {

// camsim's own checks of an ONVIF client's login, written from the WS-Security and HTTP Digest
// rules (OpenSSL's SHA-1 and MD5), sharing nothing with the client in onvif/.

enum class TokenCheck { Missing, Accepted, WrongUser, WrongDigest, PlainPassword, StaleCreated, Malformed };
const char* TokenCheckName(TokenCheck check);

// The UsernameToken's parts as the request carried them.
struct TokenParts {
    std::string username, password, passwordType, nonceBase64, created;
};

// Accepted when user matches and password is the PasswordDigest of Base64-decoded nonce, created
// and the password, with created (YYYY-MM-DDThh:mm:ss[.fff]Z) at most five minutes from now.
TokenCheck CheckToken(const TokenParts& token, const std::string& user, const std::string& password,
                      std::chrono::system_clock::time_point now);

// The response an HTTP Digest (RFC 7616, MD5, qop=auth) Authorization header must carry, or "" when
// the header is no Digest; whether it matches for method, nonce and the login.
bool CheckHttpDigest(std::string_view authorization, std::string_view method, const std::string& realm,
                     const std::string& nonce, const std::string& user, const std::string& password);

} // namespace camsim
