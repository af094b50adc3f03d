#pragma once

#include <cstdint>
#include <span>

#include "platform/net/PacketDatagram.h"

namespace net {

// A packet socket whose descriptor came from the receive helper (or was opened in-process), read by
// one receiver thread while another may wake it. It closes itself.
class PacketReceiver {
  public:
    enum class Result { Datagram, Woken, Failed };

    PacketReceiver() = default;
    ~PacketReceiver();
    PacketReceiver(const PacketReceiver&) = delete;
    PacketReceiver& operator=(const PacketReceiver&) = delete;

    // Takes fd (a filtered packet socket) as its own. False, and fd closed, when the wake-up channel
    // cannot be made.
    bool Adopt(int fd);
    bool IsOpen() const { return m_fd >= 0; }

    // Blocks until a sound IPv4/UDP datagram arrives (read into buffer; out's payload points there),
    // Wake is called, or the socket fails. Packets the reader refuses are skipped.
    Result Receive(std::span<std::uint8_t> buffer, PacketDatagram& out);
    // Any thread: makes a blocked (or the next) Receive return Woken.
    void Wake();
    // Only once no thread receives any more.
    void Close();

  private:
    int m_fd = -1;
    int m_wakeFd = -1;
};

} // namespace net
