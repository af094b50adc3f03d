// The ONVIF client's HTTP limits against a server that misbehaves on purpose, inside a lab pc's own
// loopback: an answer past the size limit is cut off, a redirect is not followed, a server that never
// answers ends in the time-out or when a stop is asked, a Basic challenge gets no login.
#include <atomic>
#include <chrono>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "onvif/DeviceClient.h"
#include "onvif/HttpPost.h"
#include "tools/lab/Lab.h"

namespace {

using namespace std::chrono_literals;

// Accepts connections on 127.0.0.1:port in the lab's pc and answers each with `answer` (after
// reading what comes), or not at all when answer is empty; counts the connections.
class OneAnswerServer {
  public:
    OneAnswerServer(std::uint16_t port, std::string answer) : m_answer(std::move(answer)) {
        m_fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const int on = 1;
        setsockopt(m_fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(port);
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (bind(m_fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0 || listen(m_fd, 4) != 0)
            throw std::runtime_error("cannot listen");
        m_thread = std::thread([this] { Serve(); });
    }
    ~OneAnswerServer() {
        m_stop = true;
        shutdown(m_fd, SHUT_RDWR);
        m_thread.join();
        close(m_fd);
    }
    int Connections() const { return m_connections.load(); }
    std::string Received() const {
        const std::lock_guard lock(m_mutex);
        return m_received;
    }

  private:
    void Serve() {
        while (!m_stop) {
            const int client = accept(m_fd, nullptr, nullptr);
            if (client < 0)
                return;
            ++m_connections;
            char buffer[4096];
            const timeval wait{0, 200000};
            setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
            for (ssize_t n; (n = recv(client, buffer, sizeof buffer, 0)) > 0;) {
                const std::lock_guard lock(m_mutex);
                m_received.append(buffer, static_cast<std::size_t>(n));
            }
            if (m_answer.empty()) {
                while (!m_stop)
                    std::this_thread::sleep_for(10ms);
            } else {
                send(client, m_answer.data(), m_answer.size(), MSG_NOSIGNAL);
            }
            close(client);
        }
    }

    std::string m_answer;
    int m_fd = -1;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_connections{0};
    mutable std::mutex m_mutex;
    std::string m_received;
    std::thread m_thread;
};

std::string Http(const std::string& status, const std::string& headers, const std::string& body) {
    return "HTTP/1.1 " + status + "\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\nConnection: close\r\n" + headers + "\r\n" + body;
}

onvif::DeviceUrl Local(std::uint16_t port) {
    return *onvif::ParseDeviceUrl("http://127.0.0.1:" + std::to_string(port) + "/onvif/device_service");
}

TEST(OnvifHttpLab, MisbehavingServersAreCutOffAndNotFollowed) {
    lab::Lab lab;
    {
        OneAnswerServer big(8001, Http("200 OK", "", std::string(std::size_t{100} * 1024, 'a')));
        const auto result = onvif::HttpPost(Local(8001), "<x/>", "", std::nullopt);
        EXPECT_FALSE(result.transferred);
        EXPECT_EQ(result.error, "answer larger than 64 KiB");
    }
    {
        // A redirect to another host: answered as it stands, the other host never called.
        OneAnswerServer moved(
            8002, Http("302 Found", "Location: http://127.0.0.1:8003/onvif/device_service\r\n", ""));
        OneAnswerServer elsewhere(8003, Http("200 OK", "", "moved"));
        const auto result = onvif::HttpPost(Local(8002), "<x/>", "", std::nullopt);
        EXPECT_TRUE(result.transferred) << result.error;
        EXPECT_EQ(result.status, 302);
        EXPECT_EQ(elsewhere.Connections(), 0);
        onvif::DeviceClient client(Local(8002).address, Local(8002), std::nullopt);
        EXPECT_EQ(client.GetDeviceInformation().error.kind, onvif::CallFailure::Fault);
        EXPECT_EQ(elsewhere.Connections(), 0);
    }
    {
        OneAnswerServer silent(8004, "");
        onvif::HttpLimits limits;
        limits.totalTimeout = 500ms;
        const auto result = onvif::HttpPost(Local(8004), "<x/>", "", std::nullopt, limits);
        EXPECT_FALSE(result.transferred);
        EXPECT_EQ(result.error, "Timeout was reached");
    }
    {
        // A stop asked while the server keeps silent ends the transfer before its time-out.
        OneAnswerServer silent(8006, "");
        std::stop_source stop;
        onvif::HttpLimits limits;
        limits.totalTimeout = 20s;
        limits.stop = stop.get_token();
        std::jthread asker([&stop] {
            std::this_thread::sleep_for(300ms);
            stop.request_stop();
        });
        const auto result = onvif::HttpPost(Local(8006), "<x/>", "", std::nullopt, limits);
        EXPECT_FALSE(result.transferred);
        EXPECT_EQ(result.error, "cancelled");
        EXPECT_EQ(silent.Connections(), 1);
        // Asked before it starts, nothing is sent.
        EXPECT_EQ(onvif::HttpPost(Local(8006), "<x/>", "", std::nullopt, limits).error, "cancelled");
        EXPECT_EQ(silent.Connections(), 1);
    }
    {
        // A 401 with a Basic challenge: the login is not sent at all.
        OneAnswerServer basic(8005, Http("401 Unauthorized", "WWW-Authenticate: Basic realm=\"x\"\r\n", ""));
        const auto result = onvif::HttpPost(Local(8005), "<x/>", "", onvif::HttpLogin{"admin", "pw"});
        EXPECT_TRUE(result.transferred) << result.error;
        EXPECT_EQ(result.status, 401);
        EXPECT_GE(basic.Connections(), 1);
        EXPECT_EQ(basic.Received().find("Authorization"), std::string::npos) << basic.Received();
    }
}

} // namespace
