/*
 * Wraps one libmosquitto client in a class whose own thread drives the connection. Start registers
 * the static callbacks, the will, the credentials and TLS, then launches Run, which connects
 * without blocking, pumps mosquitto_loop in 100 ms steps and waits longer and longer between
 * attempts. The callbacks run on that thread and share state with callers only through atomics:
 * OnConnect resets the wait and counts accepted connections, and OnPublished takes back what
 * Publish added to the count of unacknowledged messages. Disconnect sets the stop flag and joins,
 * and Run drains acknowledgements before it sends DISCONNECT. ParseBrokerUrl is a separate helper
 * that fills BrokerOptions from a URL.
 */
#include "scan/MqttClient.h"

#include <charconv>
#include <chrono>
#include <limits>
#include <mutex>
#include <thread>

#include <mosquitto.h>

namespace scan {
namespace {

constexpr int kPlainPort = 1883;
constexpr int kTlsPort = 8883;
constexpr int kQos = 1;
constexpr unsigned kFirstRetrySeconds = 1;
constexpr unsigned kLastRetrySeconds = 60;
constexpr int kLoopMilliseconds = 100;
constexpr auto kStep = std::chrono::milliseconds(kLoopMilliseconds);
// How long a clean stop may take to send what is queued and the DISCONNECT. DISCONNECT waits for the
// acknowledgements of what was published, up to kAcknowledgeTime: a connection closed before the
// broker answered a message can end, on the broker's side, as if the client had vanished, and then
// its last will replaces what the client said last.
constexpr auto kDrainTime = std::chrono::seconds(2);
constexpr auto kAcknowledgeTime = std::chrono::milliseconds(1500);
constexpr const char* kSystemCertificates = "/etc/ssl/certs";

// libmosquitto is initialised once per process and never cleaned up while a client may live.
void InitLibrary() {
    static std::once_flag once;
    std::call_once(once, [] { mosquitto_lib_init(); });
}

} // namespace

std::string ParseBrokerUrl(std::string_view url, BrokerOptions& options) {
    constexpr std::string_view kPlain = "mqtt://";
    constexpr std::string_view kTls = "mqtts://";
    if (url.starts_with(kPlain)) {
        options.tls = false;
        url.remove_prefix(kPlain.size());
    } else if (url.starts_with(kTls)) {
        options.tls = true;
        url.remove_prefix(kTls.size());
    } else {
        return "must start with mqtt:// or mqtts://";
    }
    // The default port is set before any port is parsed, so a URL without ":PORT" keeps 1883, or
    // 8883 with TLS.
    options.port = options.tls ? kTlsPort : kPlainPort;
    const std::size_t colon = url.rfind(':');
    if (colon != std::string_view::npos && url.find(']') == std::string_view::npos) {
        const std::string_view port = url.substr(colon + 1);
        int value = 0;
        const auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), value);
        // This rejects "host:" (empty), "host:80x" (trailing characters), "host:0" and anything
        // above 65535.
        if (port.empty() || ec != std::errc{} || end != port.data() + port.size() || value < 1 ||
            value > std::numeric_limits<std::uint16_t>::max())
            return "has no valid port after ':'";
        options.port = value;
        url = url.substr(0, colon);
    }
    // This rejects a path, user information, a query, a fragment or a space that is left after the
    // scheme and port are removed.
    if (url.empty() || url.find_first_of("/@?# ") != std::string_view::npos)
        return "names no host";
    options.host = std::string(url);
    return {};
}

MqttClient::MqttClient(BrokerOptions options, const std::string& clientId, Will will, int keepAliveSeconds)
    : m_options(std::move(options)), m_will(std::move(will)), m_keepAlive(keepAliveSeconds) {
    InitLibrary();
    // The clean session is true, and `this` is the user data, so the static callbacks can reach
    // the object. A failed mosquitto_new leaves m_client null, and Start reports that.
    m_client = mosquitto_new(clientId.c_str(), true, this);
}

MqttClient::~MqttClient() {
    // The network thread is joined before the client is destroyed, so the loop never uses a freed
    // client.
    Disconnect();
    if (m_client != nullptr)
        mosquitto_destroy(m_client);
}

std::string MqttClient::Start() {
    if (m_client == nullptr)
        return "cannot make an MQTT client";
    mosquitto_connect_callback_set(m_client, &MqttClient::OnConnect);
    mosquitto_disconnect_callback_set(m_client, &MqttClient::OnDisconnect);
    mosquitto_message_callback_set(m_client, &MqttClient::OnMessageArrived);
    mosquitto_publish_callback_set(m_client, &MqttClient::OnPublished);
    // Publish and Subscribe are called from other threads while Run loops, so the library is told
    // that the client is shared between threads.
    mosquitto_threaded_set(m_client, true);
    // The will is retained at QoS 1, so after an unclean loss it stays as the topic's last value.
    if (!m_will.topic.empty() &&
        mosquitto_will_set(m_client, m_will.topic.c_str(), static_cast<int>(m_will.payload.size()),
                           m_will.payload.data(), kQos, true) != MOSQ_ERR_SUCCESS)
        return "cannot set the last will";
    if (!m_options.username.empty() &&
        mosquitto_username_pw_set(m_client, m_options.username.c_str(), m_options.password.c_str()) !=
            MOSQ_ERR_SUCCESS)
        return "cannot set the user name";
    if (m_options.tls) {
        const char* caFile = m_options.caFile.empty() ? nullptr : m_options.caFile.c_str();
        // The system certificate folder is used only when no CA file was given.
        const char* caPath = caFile == nullptr ? kSystemCertificates : nullptr;
        const char* cert = m_options.certFile.empty() ? nullptr : m_options.certFile.c_str();
        const char* key = m_options.keyFile.empty() ? nullptr : m_options.keyFile.c_str();
        if (mosquitto_tls_set(m_client, caFile, caPath, cert, key, nullptr) != MOSQ_ERR_SUCCESS)
            return "cannot use the TLS files given (--cafile, --cert, --key)";
    }
    // The thread starts only after every setup step succeeded; an early return leaves no thread,
    // and Disconnect then returns at once.
    m_thread = std::thread(&MqttClient::Run, this);
    return {};
}

void MqttClient::Run() {
    // An unreachable broker is not fatal: connecting is tried again and again, further apart.
    bool open = false;
    bool first = true;
    auto nextAttempt = std::chrono::steady_clock::now();
    std::chrono::steady_clock::time_point drainEnd{};
    bool disconnectSent = false;
    // Each call waits the current interval, then doubles it up to 60 s: 1, 2, 4, 8, 16, 32, then
    // 60, because 64 is capped.
    const auto retryLater = [&] {
        const unsigned seconds = m_retrySeconds.load();
        nextAttempt = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        m_retrySeconds.store(std::min(seconds * 2, kLastRetrySeconds));
    };
    while (true) {
        if (m_stopping.load() && !disconnectSent) {
            // Nothing to send where the broker never accepted the connection.
            if (!open || !m_connected.load())
                break;
            const auto now = std::chrono::steady_clock::now();
            // drainEnd is set once, at the first pass after the stop. drainEnd - kDrainTime
            // recovers that moment, so DISCONNECT goes out when every acknowledgement is in or 1.5
            // s after the stop, whichever comes first.
            if (drainEnd == std::chrono::steady_clock::time_point{})
                drainEnd = now + kDrainTime;
            if (m_unacknowledged.load() <= 0 || now > drainEnd - kDrainTime + kAcknowledgeTime) {
                mosquitto_disconnect(m_client);
                disconnectSent = true;
            }
        }
        // This is a hard limit: 2 s after the stop the thread ends, even if DISCONNECT could not
        // be written.
        if (drainEnd != std::chrono::steady_clock::time_point{} &&
            std::chrono::steady_clock::now() > drainEnd)
            break;
        if (!open) {
            if (std::chrono::steady_clock::now() < nextAttempt) {
                std::this_thread::sleep_for(kStep);
                continue;
            }
            // Without waiting for TCP: the loop below completes the connection, so a broker that never
            // answers cannot hold this thread (and a stop) for the minutes TCP takes to give up.
            const int rc =
                first ? mosquitto_connect_async(m_client, m_options.host.c_str(), m_options.port, m_keepAlive)
                      : mosquitto_reconnect_async(m_client);
            // The first attempt gives the host and port; later ones call reconnect, which reuses
            // them. A refused call only schedules the next attempt.
            if (rc != MOSQ_ERR_SUCCESS) {
                retryLater();
                continue;
            }
            first = false;
            open = true;
        }
        // The loop waits up to 100 ms and handles at most one packet. A failure, including the
        // connection closing after DISCONNECT, drops `open`; during a stop this ends the thread,
        // and otherwise it schedules a retry.
        if (mosquitto_loop(m_client, kLoopMilliseconds, 1) != MOSQ_ERR_SUCCESS) {
            open = false;
            m_connected.store(false);
            if (drainEnd != std::chrono::steady_clock::time_point{})
                break;
            retryLater();
        }
    }
}

std::string MqttClient::RefusalText(int code) {
    return mosquitto_connack_string(code);
}

bool MqttClient::Publish(const std::string& topic, std::string_view payload, bool retain) {
    // Counted before it is queued: the acknowledgement may come before mosquitto_publish returns.
    m_unacknowledged.fetch_add(1);
    // The payload length is passed as an int.
    if (mosquitto_publish(m_client, nullptr, topic.c_str(), static_cast<int>(payload.size()), payload.data(),
                          kQos, retain) == MOSQ_ERR_SUCCESS)
        return true;
    // The count is undone when nothing was queued, so a stop does not wait for an acknowledgement
    // that can never come.
    m_unacknowledged.fetch_sub(1);
    return false;
}

bool MqttClient::Subscribe(const std::string& pattern, int qos) {
    return mosquitto_subscribe(m_client, nullptr, pattern.c_str(), qos) == MOSQ_ERR_SUCCESS;
}

void MqttClient::Disconnect() {
    // A client that was never started, or is already joined, returns here, so the destructor may
    // follow an explicit Disconnect.
    if (!m_thread.joinable())
        return;
    m_stopping.store(true);
    m_thread.join();
    // After the join no callback can run, so the flag is cleared here.
    m_connected.store(false);
}

void MqttClient::OnConnect(mosquitto*, void* self, int code) {
    auto* client = static_cast<MqttClient*>(self);
    // Code 0 is an accepted connection, and only this resets the retry wait to 1 s.
    if (code == 0) {
        client->m_refusal.store(0);
        client->m_retrySeconds.store(kFirstRetrySeconds);
        client->m_connected.store(true);
        client->m_connections.fetch_add(1);
    } else {
        // A refusal keeps its code but leaves the wait growing, so the retries keep spreading out.
        client->m_refusal.store(code);
    }
}

void MqttClient::OnPublished(mosquitto*, void* self, int) {
    // With QoS 1 this runs when the broker acknowledges a message; it is the counterpart of the
    // increment in Publish.
    static_cast<MqttClient*>(self)->m_unacknowledged.fetch_sub(1);
}

void MqttClient::OnDisconnect(mosquitto*, void* self, int) {
    static_cast<MqttClient*>(self)->m_connected.store(false);
}

void MqttClient::OnMessageArrived(mosquitto*, void* self, const mosquitto_message* message) {
    auto* client = static_cast<MqttClient*>(self);
    if (!client->m_onMessage || message->topic == nullptr)
        return;
    // A negative length is clamped to 0. An empty payload becomes an empty view rather than one
    // built on the message's payload pointer.
    const std::string_view payload(static_cast<const char*>(message->payload),
                                   static_cast<std::size_t>(std::max(message->payloadlen, 0)));
    client->m_onMessage(message->topic, message->payloadlen > 0 ? payload : std::string_view{});
}

} // namespace scan
