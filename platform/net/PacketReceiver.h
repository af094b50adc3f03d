#pragma once

#include <cstdint>
#include <span>

#include "platform/net/FragmentReassembly.h"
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

    // Blocks until a sound IPv4/UDP datagram arrives (read into buffer, or put together from
    // fragments; out's payload points into buffer or the reassembly, valid until the next Receive),
    // Wake is called, or the socket fails. Packets the reader refuses are skipped. A datagram put
    // together from fragments passed no port filter: the caller tests its ports.
    Result Receive(std::span<std::uint8_t> buffer, PacketDatagram& out);
    // Any thread: makes a blocked (or the next) Receive return Woken.
    void Wake();
    // Only once no thread receives any more.
    void Close();

  private:
    int m_fd = -1;
    int m_wakeFd = -1;
    FragmentReassembly m_reassembly; // the receiving thread's only
};

} // namespace net
