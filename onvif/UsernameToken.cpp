/*
 * Builds the WS-Security UsernameToken header that authenticates device calls. MakeUsernameToken
 * draws a random nonce, formats the given camera time as Created and derives the digest from both
 * plus the password. SecurityHeader then writes the four texts into the header element. Base64 and
 * FormatCreated supply the encodings the header needs.
 */
#include "onvif/UsernameToken.h"

#include <array>
#include <ctime>
#include <stdexcept>

#include <sys/random.h>

#include <openssl/evp.h>
#include <openssl/sha.h>

#include "onvif/XmlDocument.h"

namespace onvif {
namespace {

constexpr std::size_t kNonceBytes = 16;

} // namespace

std::string Base64(std::span<const std::uint8_t> bytes) {
    // Four characters are produced for each started group of three bytes: 16 nonce bytes give 24
    // characters, and 20 SHA-1 bytes give 28.
    std::string out(4 * ((bytes.size() + 2) / 3), '\0');
    const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), bytes.data(),
                                  static_cast<int>(bytes.size()));
    out.resize(static_cast<std::size_t>(n));
    return out;
}

std::string PasswordDigest(std::span<const std::uint8_t> nonce, std::string_view created,
                           std::string_view password) {
    // The nonce goes into the hash as raw bytes, not as its Base64 text.
    std::string input(nonce.begin(), nonce.end());
    input.append(created);
    input.append(password);
    std::array<std::uint8_t, SHA_DIGEST_LENGTH> sha{};
    SHA1(reinterpret_cast<const unsigned char*>(input.data()), input.size(), sha.data());
    // The input holds the password: it does not stay in freed memory.
    OPENSSL_cleanse(input.data(), input.size());
    return Base64(sha);
}

std::string FormatCreated(std::chrono::system_clock::time_point time) {
    const std::time_t t = std::chrono::system_clock::to_time_t(time);
    std::tm utc{};
    // gmtime_r fills a struct owned by the caller, so parallel calls do not share gmtime's static
    // result.
    gmtime_r(&t, &utc);
    std::array<char, 32> text{};
    const std::size_t n = std::strftime(text.data(), text.size(), "%Y-%m-%dT%H:%M:%SZ", &utc);
    return std::string(text.data(), n);
}

UsernameToken MakeUsernameToken(std::string_view username, std::string_view password,
                                std::chrono::system_clock::time_point cameraNow) {
    std::array<std::uint8_t, kNonceBytes> nonce{};
    // A short read or an error throws, rather than going on with nonce bytes that were never
    // filled.
    if (getrandom(nonce.data(), nonce.size(), 0) != static_cast<ssize_t>(nonce.size()))
        throw std::runtime_error("no random bytes for the nonce");
    UsernameToken token;
    token.username = username;
    token.nonceBase64 = Base64(nonce);
    token.created = FormatCreated(cameraNow);
    // The digest is built from exactly the Created text that goes into the header, so the camera
    // hashes the same characters.
    token.digest = PasswordDigest(nonce, token.created, password);
    return token;
}

std::string SecurityHeader(const UsernameToken& token) {
    return "<wsse:Security s:mustUnderstand=\"true\" "
           "xmlns:wsse=\"http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-wssecurity-secext-1.0.xsd\" "
           "xmlns:wsu=\"http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-wssecurity-utility-1.0.xsd\">"
           "<wsse:UsernameToken><wsse:Username>" +
           XmlEscape(token.username) +
           "</wsse:Username><wsse:Password Type=\"http://docs.oasis-open.org/wss/2004/01/"
           "oasis-200401-wss-username-token-profile-1.0#PasswordDigest\">" +
           token.digest +
           "</wsse:Password><wsse:Nonce EncodingType=\"http://docs.oasis-open.org/wss/2004/01/"
           "oasis-200401-wss-soap-message-security-1.0#Base64Binary\">" +
           token.nonceBase64 + "</wsse:Nonce><wsu:Created>" + token.created +
           "</wsu:Created></wsse:UsernameToken></wsse:Security>";
}

} // namespace onvif
