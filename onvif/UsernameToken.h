#pragma once

#include <chrono>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace onvif {

// WS-Security UsernameToken with PasswordDigest: the password itself never goes on the wire, only
// Base64(SHA-1(nonce bytes + Created text + password)) beside the nonce and Created.
struct UsernameToken {
    std::string username;
    std::string nonceBase64;
    std::string created; // the camera's UTC time, "YYYY-MM-DDThh:mm:ssZ"
    std::string digest;  // Base64 of the SHA-1
};

// Standard Base64 with padding.
std::string Base64(std::span<const std::uint8_t> bytes);

// Base64(SHA-1(nonce + created + password)).
std::string PasswordDigest(std::span<const std::uint8_t> nonce, std::string_view created,
                           std::string_view password);

// UTC time as "YYYY-MM-DDThh:mm:ssZ".
std::string FormatCreated(std::chrono::system_clock::time_point time);

// A token with a fresh 16-byte nonce (getrandom) and Created at cameraNow: cameras refuse a Created
// far from their own clock, so the caller passes the camera's time, not the PC's.
UsernameToken MakeUsernameToken(std::string_view username, std::string_view password,
                                std::chrono::system_clock::time_point cameraNow);

// The wsse:Security header element that carries the token, its texts escaped for XML.
std::string SecurityHeader(const UsernameToken& token);

} // namespace onvif
