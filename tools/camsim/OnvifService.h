#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include <netinet/in.h>

#include "tools/camsim/DatagramLog.h"
#include "tools/camsim/HostMover.h"
#include "tools/camsim/OnvifOptions.h"

namespace camsim {

// A small ONVIF device service: HTTP/1.1 on one thread, one connection at a time (closed after each
// answer), POST /onvif/device_service with a Content-Length body of at most 64 KiB. It answers
// GetSystemDateAndTime (no login), GetDeviceInformation, GetNetworkInterfaces,
// GetNetworkDefaultGateway, GetDNS, GetNetworkProtocols, GetCapabilities, GetServices and the Set
// calls, which change its state; a new address or HTTP port is taken after the answer went out (or
// at SystemReboot, with rebootNeeded). Its XML comes from its own templates.
class OnvifService {
  public:
    // Listens at once; throws std::runtime_error when it cannot. moveHost: interface whose address
    // follows a new camera address ("" for none). logPath: the camsim log, whose lines it appends.
    OnvifService(OnvifOptions options, const std::string& moveHost, const std::string& logPath);
    ~OnvifService();
    OnvifService(const OnvifService&) = delete;
    OnvifService& operator=(const OnvifService&) = delete;

    // Serves on a thread of its own until stop is set (the destructor waits for it).
    void Start(const std::atomic<bool>& stop);

    struct Request {
        std::string method, path, authorization, body;
        std::string raw; // every byte received, to tell whether the password went in clear
        std::string from;
    };
    struct Reply {
        int status = 200;
        std::string headers; // further header lines, each ending in CRLF
        std::string body;
        std::string logged; // what the log line says about it
    };
    Reply Handle(const Request& request);

    // Where the service answers now: its address and HTTP port, as the camera's discovery side
    // announces them. Safe to call from another thread.
    struct Place {
        std::string address;
        std::uint16_t port = 80;
        bool operator==(const Place&) const = default;
    };
    Place Current() const;

  private:
    struct State {
        std::string address;
        int prefixLength = 24;
        bool dhcp = false;
        std::string gateway, dns;
        std::uint16_t port = 80;
    };

    void Run(const std::atomic<bool>& stop);
    void Serve(int client, const std::string& from);
    void Listen();
    void ApplyPending();
    std::chrono::system_clock::time_point CameraNow() const;

    OnvifOptions m_options;
    std::optional<HostMover> m_mover;
    std::optional<DatagramLog> m_log;
    State m_state;
    std::optional<State> m_pending;  // applied after the current answer went out
    std::optional<State> m_atReboot; // applied at SystemReboot
    mutable std::mutex m_placeLock;
    Place m_place;       // m_state's address and port, for other threads
    std::string m_nonce; // the HTTP Digest nonce of this run
    int m_listener = -1;
    std::thread m_thread;
};

} // namespace camsim
