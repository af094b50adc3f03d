#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>

namespace net {

// An IPv4 address in network byte order and a port in host order.
struct Endpoint {
    std::uint32_t address = 0;
    std::uint16_t port = 0;
};

enum class BindResult {
    Bound,
    InUse, // the address and port are taken: another port may do
    Failed,
};

enum class ReceiveResult {
    Datagram,    // at least one datagram arrived (it may be empty)
    Truncated,   // one datagram longer than the buffer: its tail is lost, it counts as failed
    Interrupted, // nothing arrived: a signal broke the wait, try again
    Woken,       // ShutdownRead woke the receive: nothing more will arrive
    Failed,      // the socket itself failed
};

// Where a received datagram came from and how it arrived.
struct Arrival {
    Endpoint from;
    bool hasPacketInfo = false;    // the kernel said where it arrived (always, once enabled)
    unsigned ifindex = 0;          // the interface it arrived on
    std::uint32_t destination = 0; // its destination address (network order): unicast or broadcast
};

// Buffers for receiving several datagrams with one call. Each buffer reads as zero past the end of
// the datagram it holds: a buffer is cleared again before it is reused.
class DatagramBatch {
  public:
    struct Entry {
        std::span<const std::uint8_t> bytes;
        Arrival arrival;
        bool truncated = false; // longer than the buffer: bytes holds only its head
    };

    DatagramBatch(std::size_t count, std::size_t capacity);
    ~DatagramBatch();
    DatagramBatch(const DatagramBatch&) = delete;
    DatagramBatch& operator=(const DatagramBatch&) = delete;

    std::size_t Size() const { return m_size; } // datagrams held after the last receive
    const Entry& operator[](std::size_t i) const;

  private:
    friend class UdpSocket;
    struct Storage;
    std::unique_ptr<Storage> m_storage;
    std::size_t m_size = 0;
};

// Device binding can be refused by the kernel (before Linux 5.7 it needs CAP_NET_RAW). Tests
// install a hook that decides instead; an empty hook restores the kernel's answer.
using DeviceBindHook = std::function<bool(unsigned ifindex)>;
DeviceBindHook SetDeviceBindHook(DeviceBindHook hook);

// An IPv4 datagram socket that closes itself. Operations say what they do for the program; the
// reason of a failure is kept for LastError.
class UdpSocket {
  public:
    UdpSocket() = default;
    ~UdpSocket();
    UdpSocket(UdpSocket&& other) noexcept;
    UdpSocket& operator=(UdpSocket&& other) noexcept;
    UdpSocket(const UdpSocket&) = delete;
    UdpSocket& operator=(const UdpSocket&) = delete;

    bool Open();
    void Close();
    bool IsOpen() const { return m_fd >= 0; }
    int Fd() const { return m_fd; } // -1 while closed; for waiting on several sockets at once

    // Lets the socket send to 255.255.255.255 and to subnet broadcast addresses.
    bool EnableBroadcast();
    bool SetSendBufferBytes(int bytes);
    // Asks for a receive buffer that holds that many datagrams that nobody has read yet. The kernel
    // grants at most what a normal user may have (net.core.rmem_max); ReceiveBufferDatagrams says
    // what it gave.
    bool SetReceiveBufferDatagrams(int datagrams);
    int ReceiveBufferDatagrams() const;
    // Lets two sockets bind the same address and port (each then needs its own arrival filter).
    bool EnableAddressReuse();

    // Receives what is sent to the multicast group (network order) on interface ifindex.
    bool JoinGroup(std::uint32_t group, unsigned ifindex);
    // Ties the socket to one interface: it then receives only what arrives there and sends there.
    bool BindToInterface(unsigned ifindex);
    // Makes every received datagram report its arrival interface and destination address.
    bool EnablePacketInfo();
    BindResult Bind(Endpoint local); // port 0: the kernel picks one
    std::uint16_t LocalPort() const; // 0 when unknown

    // Every later send leaves through ifindex with source address addr (network order), even where
    // the interface holds several addresses or the socket is bound to the wildcard address.
    // ifindex 0 restores the kernel's choice.
    void SetSendSource(unsigned ifindex, std::uint32_t addr);
    // Number of bytes sent, or -1.
    long SendTo(std::span<const std::uint8_t> bytes, Endpoint to);

    // Blocks for one datagram into buffer. received is its length (Datagram) or 0.
    ReceiveResult Receive(std::span<std::uint8_t> buffer, std::size_t& received, Arrival& arrival);
    // Blocks for at least one datagram, then takes those already waiting, up to the batch's size.
    // Datagram: batch holds them in arrival order. A wake-up after ShutdownRead ends the batch.
    ReceiveResult Receive(DatagramBatch& batch);
    // Wakes a thread blocked in Receive on this socket (it returns Woken).
    bool ShutdownRead();

    // The system's error number of the last failed operation on this thread.
    static int LastError();

  private:
    int m_fd = -1;
    unsigned m_sendIfIndex = 0;
    std::uint32_t m_sendSource = 0;
};

} // namespace net
