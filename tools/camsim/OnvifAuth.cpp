/*
 * Checks an ONVIF client's credentials in two ways. CheckToken judges a WS-Security UsernameToken
 * against the expected login and a clock. CheckHttpDigest recomputes an HTTP Digest response from
 * an Authorization header. Both rest on the helpers here: Hash and Hex wrap OpenSSL's one-shot
 * digest, the Base64 pair converts nonce and digest, ReadCreated parses the token's timestamp, and
 * DigestFields splits the header. Nothing is kept between calls.
 */
#include "tools/camsim/OnvifAuth.h"

#include <array>
#include <ctime>
#include <map>
#include <vector>

#include <openssl/evp.h>

namespace camsim {
namespace {

// How far a token's Created may lie before or after the caller's now; both ends count as fresh.
constexpr auto kCreatedTolerance = std::chrono::minutes(5);
// The only PasswordType CheckToken accepts; any other text, an empty one included, counts as a
// plain password.
constexpr char kDigestType[] =
    "http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-username-token-profile-1.0#PasswordDigest";

// n tells how many of the EVP_MAX_MD_SIZE bytes the algorithm filled: 16 for MD5, 20 for SHA-1.
std::string Hash(const EVP_MD* md, std::string_view input) {
    std::array<unsigned char, EVP_MAX_MD_SIZE> out{};
    unsigned int n = 0;
    EVP_Digest(input.data(), input.size(), out.data(), &n, md, nullptr);
    return std::string(reinterpret_cast<const char*>(out.data()), n);
}

// Lowercase, two characters per byte, high nibble first: byte 0xA7 gives "a7".
std::string Hex(std::string_view bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    for (const char c : bytes) {
        text += kDigits[static_cast<unsigned char>(c) >> 4];
        text += kDigits[static_cast<unsigned char>(c) & 0x0F];
    }
    return text;
}

std::string Md5Hex(std::string_view input) {
    return Hex(Hash(EVP_md5(), input));
}

std::string Base64Encode(std::string_view bytes) {
    // Room for four characters per started group of three bytes, plus the NUL that EVP_EncodeBlock
    // writes. For 5 bytes this is 4*((5+2)/3)+1 = 9; the resize then keeps the 8 characters and
    // drops the NUL.
    std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    const int n =
        EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                        reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
    out.resize(static_cast<std::size_t>(n));
    return out;
}

// Strict Base64 with padding; false for anything else.
bool Base64Decode(std::string_view text, std::string& out) {
    // Only whole four-character groups are accepted, and the 1024-character cap bounds the buffer.
    if (text.empty() || text.size() % 4 != 0 || text.size() > 1024)
        return false;
    std::vector<unsigned char> bytes(text.size());
    const int n = EVP_DecodeBlock(bytes.data(), reinterpret_cast<const unsigned char*>(text.data()),
                                  static_cast<int>(text.size()));
    if (n < 0)
        return false;
    // Example: "QQ==" gives n = 3, and its two pads leave 1 byte.
    std::size_t size = static_cast<std::size_t>(n);
    // EVP_DecodeBlock counts the padding as zero bytes.
    if (text.ends_with("=="))
        size -= 2;
    else if (text.ends_with("="))
        size -= 1;
    out.assign(reinterpret_cast<const char*>(bytes.data()), size);
    return true;
}

// Reads the fields as UTC through timegm. Any fraction of seconds is skipped, so "…:05.123Z" and
// "…:05Z" give the same second. Anything other than a single Z after the seconds fails.
bool ReadCreated(const std::string& text, std::chrono::system_clock::time_point& time) {
    std::tm tm{};
    const char* end = strptime(text.c_str(), "%Y-%m-%dT%H:%M:%S", &tm);
    if (end == nullptr)
        return false;
    if (*end == '.') {
        ++end;
        while (*end >= '0' && *end <= '9')
            ++end;
    }
    if (std::string_view(end) != "Z")
        return false;
    time = std::chrono::system_clock::from_time_t(timegm(&tm));
    return true;
}

// The key="value" and key=value pairs after "Digest ".
std::map<std::string, std::string> DigestFields(std::string_view text) {
    // A key runs from the first character that is not a space or comma up to '='. A quoted value
    // ends at the next quote, and an unquoted one at the next comma. A missing '=' or an unclosed
    // quote stops the scan but keeps the fields found so far. A repeated key keeps its last value.
    std::map<std::string, std::string> fields;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && (text[i] == ' ' || text[i] == ','))
            ++i;
        const auto eq = text.find('=', i);
        if (eq == std::string_view::npos)
            break;
        std::string key(text.substr(i, eq - i));
        i = eq + 1;
        std::string value;
        if (i < text.size() && text[i] == '"') {
            const auto close = text.find('"', i + 1);
            if (close == std::string_view::npos)
                break;
            value = text.substr(i + 1, close - i - 1);
            i = close + 1;
        } else {
            const auto comma = text.find(',', i);
            value = text.substr(i, comma == std::string_view::npos ? std::string_view::npos : comma - i);
            i = comma == std::string_view::npos ? text.size() : comma;
        }
        fields[key] = value;
    }
    return fields;
}

} // namespace

const char* TokenCheckName(TokenCheck check) {
    switch (check) {
    case TokenCheck::Missing:
        return "missing";
    case TokenCheck::Accepted:
        return "accepted";
    case TokenCheck::WrongUser:
        return "wrong-user";
    case TokenCheck::WrongDigest:
        return "wrong-digest";
    case TokenCheck::PlainPassword:
        return "plain-password";
    case TokenCheck::StaleCreated:
        return "stale-created";
    case TokenCheck::Malformed:
        return "malformed";
    }
    return "?";
}

// The first failing check decides, in this order: name and password both empty, wrong type, bad
// nonce or Created, stale Created, wrong user, wrong digest. So a stale token that also names the
// wrong user reports StaleCreated.
TokenCheck CheckToken(const TokenParts& token, const std::string& user, const std::string& password,
                      std::chrono::system_clock::time_point now) {
    if (token.username.empty() && token.password.empty())
        return TokenCheck::Missing;
    if (token.passwordType != kDigestType)
        return TokenCheck::PlainPassword;
    std::string nonce;
    std::chrono::system_clock::time_point created;
    if (!Base64Decode(token.nonceBase64, nonce) || !ReadCreated(token.created, created))
        return TokenCheck::Malformed;
    if (created > now + kCreatedTolerance || created < now - kCreatedTolerance)
        return TokenCheck::StaleCreated;
    if (token.username != user)
        return TokenCheck::WrongUser;
    // The digest is Base64(SHA-1(nonce bytes + Created + password)), where Created is the text
    // exactly as the client sent it.
    if (Base64Encode(Hash(EVP_sha1(), nonce + token.created + password)) != token.password)
        return TokenCheck::WrongDigest;
    return TokenCheck::Accepted;
}

bool CheckHttpDigest(std::string_view authorization, std::string_view method, const std::string& realm,
                     const std::string& nonce, const std::string& user, const std::string& password) {
    constexpr std::string_view kScheme = "Digest ";
    if (!authorization.starts_with(kScheme))
        return false;
    // Absent fields read as empty strings, because operator[] inserts them; a header without uri
    // hashes just the method and ":".
    auto fields = DigestFields(authorization.substr(kScheme.size()));
    if (fields["username"] != user || fields["realm"] != realm || fields["nonce"] != nonce)
        return false;
    const std::string ha1 = Md5Hex(user + ":" + realm + ":" + password);
    const std::string ha2 = Md5Hex(std::string(method) + ":" + fields["uri"]);
    std::string expected;
    // With qop=auth the response also binds nc and cnonce. Any other qop value, or none, falls
    // back to the form without them.
    if (fields["qop"] == "auth")
        expected = Md5Hex(ha1 + ":" + nonce + ":" + fields["nc"] + ":" + fields["cnonce"] + ":auth:" + ha2);
    else
        expected = Md5Hex(ha1 + ":" + nonce + ":" + ha2);
    return fields["response"] == expected;
}

} // namespace camsim
