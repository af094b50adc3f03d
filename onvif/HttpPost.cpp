#include "onvif/HttpPost.h"

#include <memory>

#include <curl/curl.h>

namespace onvif {
namespace {

constexpr long kUnauthorized = 401;

constexpr char kCancelled[] = "cancelled";

struct Sink {
    std::string body;
    std::size_t limit = 0;
    bool overflow = false;
};

extern "C" std::size_t WriteBody(char* data, std::size_t size, std::size_t count, void* user) {
    auto* sink = static_cast<Sink*>(user);
    const std::size_t n = size * count;
    if (sink->body.size() + n > sink->limit) {
        sink->overflow = true;
        return 0; // libcurl ends the transfer with CURLE_WRITE_ERROR
    }
    sink->body.append(data, n);
    return n;
}

// libcurl calls this about once a second while a transfer waits, and more often while data moves.
extern "C" int CheckStop(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return static_cast<const std::stop_token*>(user)->stop_requested() ? 1 : 0;
}

// libcurl's global set-up once per process, before any handle (it is not thread-safe itself).
void GlobalInit() {
    static const bool done = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    (void)done;
}

struct CurlFree {
    void operator()(CURL* c) const { curl_easy_cleanup(c); }
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

} // namespace

HttpResult HttpPost(const DeviceUrl& url, const std::string& body, const std::string& soapAction,
                    const std::optional<HttpLogin>& login, const HttpLimits& limits) {
    GlobalInit();
    HttpResult result;
    std::unique_ptr<CURL, CurlFree> curl(curl_easy_init());
    if (!curl) {
        result.error = "HTTP client could not start";
        return result;
    }
    std::string contentType = "Content-Type: application/soap+xml; charset=utf-8";
    if (!soapAction.empty())
        contentType += "; action=\"" + soapAction + "\"";
    std::unique_ptr<curl_slist, CurlFree> headers(curl_slist_append(nullptr, contentType.c_str()));
    // No "Expect: 100-continue" round trip.
    headers.reset(curl_slist_append(headers.release(), "Expect:"));

    Sink sink;
    sink.limit = limits.maxResponseBytes;
    const std::string text = url.Text();
    CURL* c = curl.get();
    curl_easy_setopt(c, CURLOPT_URL, text.c_str());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(c, CURLOPT_NOPROXY, "*");
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(limits.connectTimeout.count()));
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(limits.totalTimeout.count()));
    curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(limits.maxResponseBytes));
    curl_easy_setopt(c, CURLOPT_POST, 1L);
    curl_easy_setopt(c, CURLOPT_POSTFIELDS, body.data());
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, WriteBody);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &sink);
    if (limits.stop.stop_possible()) {
        curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, CheckStop);
        curl_easy_setopt(c, CURLOPT_XFERINFODATA, &limits.stop);
    }
    if (limits.stop.stop_requested()) {
        result.error = kCancelled;
        return result;
    }
    CURLcode code = curl_easy_perform(c);
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &result.status);
    // The login goes only to a camera that asks for it. Offered up front, libcurl would first send
    // the POST with an empty body to draw the challenge, which a camera may answer with a fault.
    if (code == CURLE_OK && !sink.overflow && result.status == kUnauthorized && login) {
        sink.body.clear();
        // Digest only: libcurl answers a Digest challenge and never falls back to Basic.
        curl_easy_setopt(c, CURLOPT_HTTPAUTH, CURLAUTH_DIGEST);
        curl_easy_setopt(c, CURLOPT_USERNAME, login->username.c_str());
        curl_easy_setopt(c, CURLOPT_PASSWORD, login->password.c_str());
        code = curl_easy_perform(c);
        curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &result.status);
    }
    if (sink.overflow || code == CURLE_FILESIZE_EXCEEDED) {
        result.error = "answer larger than " + std::to_string(limits.maxResponseBytes / 1024) + " KiB";
        return result;
    }
    if (code == CURLE_ABORTED_BY_CALLBACK) {
        result.error = kCancelled;
        return result;
    }
    if (code != CURLE_OK) {
        result.error = curl_easy_strerror(code);
        return result;
    }
    result.transferred = true;
    result.body = std::move(sink.body);
    return result;
}

} // namespace onvif
