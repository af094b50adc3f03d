// camsim's own login checks, which the ONVIF lab tests lean on: a check that let anything through
// would let a broken client pass.
#include <chrono>
#include <string>

#include <gtest/gtest.h>

#include "tools/camsim/OnvifAuth.h"

namespace {

using camsim::TokenCheck;

// The token type for a password digest; the plain-text case below swaps it for one ending in
// PasswordText.
constexpr char kDigestType[] =
    "http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-username-token-profile-1.0#PasswordDigest";

TEST(CamsimOnvifAuth, UsernameTokenIsCheckedAgainstDigestUserAndClock) {
    // The digest of nonce bytes 00..0f, "2026-12-13T03:00:00Z" and "pw1", made with openssl:
    // printf '\x00\x01...\x0f2026-12-13T03:00:00Zpw1' | openssl sha1 -binary | base64
    const camsim::TokenParts good{"admin", "eE+iKFUG0Q/EzCMYYpcwXzMxQD8=", kDigestType,
                                  "AAECAwQFBgcICQoLDA0ODw==", "2026-12-13T03:00:00Z"};
    const auto created = std::chrono::system_clock::from_time_t(1797130800); // 2026-12-13T03:00:00Z
    struct Case {
        const char* what;
        camsim::TokenParts token;
        std::chrono::system_clock::time_point now;
        TokenCheck expected;
    };
    // Copies the good token and changes one field, so each case differs from the accepted token by
    // one thing.
    auto with = [&](auto change) {
        camsim::TokenParts t = good;
        change(t);
        return t;
    };
    // Four minutes after Created is accepted, and six before or after is stale. Milliseconds in
    // Created give WrongDigest, because the digest is taken over Created's text as sent. A Created
    // without a zone is Malformed, caught before any digest is compared.
    const Case cases[] = {
        {"right", good, created, TokenCheck::Accepted},
        {"four minutes later", good, created + std::chrono::minutes(4), TokenCheck::Accepted},
        {"six minutes later", good, created + std::chrono::minutes(6), TokenCheck::StaleCreated},
        {"six minutes earlier", good, created - std::chrono::minutes(6), TokenCheck::StaleCreated},
        {"milliseconds in Created", with([](auto& t) { t.created = "2026-12-13T03:00:00.000Z"; }), created,
         TokenCheck::WrongDigest},
        {"wrong user", with([](auto& t) { t.username = "root"; }), created, TokenCheck::WrongUser},
        {"wrong digest", with([](auto& t) { t.password = "eE+iEEYD6K/NkZPZEoliLbDwLK4="; }), created,
         TokenCheck::WrongDigest},
        {"password as text", with([](auto& t) { t.passwordType = "...#PasswordText"; }), created,
         TokenCheck::PlainPassword},
        {"nonce not Base64", with([](auto& t) { t.nonceBase64 = "AAEC*wQF"; }), created,
         TokenCheck::Malformed},
        {"Created without zone", with([](auto& t) { t.created = "2026-12-13T03:00:00"; }), created,
         TokenCheck::Malformed},
        {"nothing", camsim::TokenParts{}, created, TokenCheck::Missing},
    };
    // The expected user and password are always admin and pw1; results compare as names, so a
    // failure prints which check answered.
    for (const Case& c : cases)
        EXPECT_EQ(camsim::TokenCheckName(camsim::CheckToken(c.token, "admin", "pw1", c.now)),
                  std::string(camsim::TokenCheckName(c.expected)))
            << c.what;
}

TEST(CamsimOnvifAuth, HttpDigestMatchesTheRfc2617Example) {
    // RFC 2617, section 3.5 (the method there is GET).
    const std::string header =
        "Digest username=\"Mufasa\", realm=\"testrealm@host.com\", "
        "nonce=\"dcd98b7102dd2f0e8b11d0f600bfb0c093\", uri=\"/dir/index.html\", qop=auth, "
        "nc=00000001, cnonce=\"0a4f113b\", response=\"6629fae49393a05397450978507c4ef1\", "
        "opaque=\"5ccc069c403ebaf9f0171e9517f40e41\"";
    const std::string nonce = "dcd98b7102dd2f0e8b11d0f600bfb0c093";
    EXPECT_TRUE(
        camsim::CheckHttpDigest(header, "GET", "testrealm@host.com", nonce, "Mufasa", "Circle Of Life"));
    // Changing the case of one password letter, the method or the nonce each breaks the match,
    // since each of them goes into the hash.
    EXPECT_FALSE(
        camsim::CheckHttpDigest(header, "GET", "testrealm@host.com", nonce, "Mufasa", "Circle of Life"));
    EXPECT_FALSE(
        camsim::CheckHttpDigest(header, "POST", "testrealm@host.com", nonce, "Mufasa", "Circle Of Life"));
    EXPECT_FALSE(
        camsim::CheckHttpDigest(header, "GET", "testrealm@host.com", "other", "Mufasa", "Circle Of Life"));
    // A Basic header is refused even with the right user and password.
    EXPECT_FALSE(camsim::CheckHttpDigest("Basic TXVmYXNhOkNpcmNsZSBPZiBMaWZl", "GET", "testrealm@host.com",
                                         nonce, "Mufasa", "Circle Of Life"));
}

} // namespace
