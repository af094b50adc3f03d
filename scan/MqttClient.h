#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <string_view>
#include <thread>

struct mosquitto;
struct mosquitto_message;

namespace scan {

// Where and how to reach the broker, as the command line gave it.
struct BrokerOptions {
    std::string host;
    int port = 0;
    bool tls = false;
    std::string caFile;   // "" with TLS: the system's certificate folder
    std::string certFile; // client certificate, optional
    std::string keyFile;
    std::string username;
    std::string password; // read from a file or standard input, never from the command line
};

// "mqtt://HOST[:PORT]" or "mqtts://HOST[:PORT]" into options (port 1883, or 8883 with TLS). Why it
// cannot be read, or "" when it can.
std::string ParseBrokerUrl(std::string_view url, BrokerOptions& options);

// One connection to an MQTT broker through libmosquitto, run by a network thread of ours that Start
// begins: it connects, and after every failed attempt or lost connection tries again after 1 s,
// doubling the wait up to 60 s (back to 1 s once the broker accepts). Every message is sent with
// QoS 1. Connected, Connections and Refusal may be read from any thread; the message handler
// runs on the network thread.
class MqttClient {
  public:
    struct Will {
        std::string topic; // "" for none
        std::string payload;
    };
    using MessageHandler = std::function<void(std::string_view topic, std::string_view payload)>;

    MqttClient(BrokerOptions options, const std::string& clientId, Will will, int keepAliveSeconds);
    ~MqttClient();
    MqttClient(const MqttClient&) = delete;
    MqttClient& operator=(const MqttClient&) = delete;

    void OnMessage(MessageHandler handler) { m_onMessage = std::move(handler); }
    // Sets up TLS and credentials and starts connecting; why it cannot, or "" (an unreachable broker
    // is no error here: the library keeps trying).
    std::string Start();

    bool Connected() const { return m_connected.load(); }
    // How many times the broker accepted the connection so far.
    unsigned Connections() const { return m_connections.load(); }
    // The broker's last refusal of the connection (a CONNACK code), 0 when none.
    int Refusal() const { return m_refusal.load(); }
    static std::string RefusalText(int code);

    // Queues a message; false when the library refused it (not connected, too long).
    bool Publish(const std::string& topic, std::string_view payload, bool retain);
    // QoS 1 holds the broker to the client's in-flight window and queue (mosquitto's default queue
    // is 1,000 messages, and it drops the rest), so a reader of many retained messages subscribes
    // with QoS 0: the broker then writes them all out at once.
    bool Subscribe(const std::string& pattern, int qos = 1);
    // Sends DISCONNECT (the broker then publishes no will) once the broker acknowledged what was
    // published, and waits for the network thread to end.
    void Disconnect();

  private:
    static void OnConnect(mosquitto*, void* self, int code);
    static void OnDisconnect(mosquitto*, void* self, int code);
    static void OnMessageArrived(mosquitto*, void* self, const mosquitto_message* message);
    static void OnPublished(mosquitto*, void* self, int mid);
    void Run();

    BrokerOptions m_options;
    Will m_will;
    int m_keepAlive;
    mosquitto* m_client = nullptr;
    std::thread m_thread;
    std::atomic<bool> m_stopping{false};
    MessageHandler m_onMessage;
    std::atomic<bool> m_connected{false};
    std::atomic<unsigned> m_connections{0};
    std::atomic<int> m_refusal{0};
    std::atomic<unsigned> m_retrySeconds{1};
    // Messages sent and not yet acknowledged by the broker (QoS 1): a clean stop waits for them.
    std::atomic<long> m_unacknowledged{0};
};

} // namespace scan
