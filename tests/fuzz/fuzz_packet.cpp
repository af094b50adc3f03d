// libFuzzer target: the IPv4/UDP reader for packets from a packet socket. Whatever it accepts must
// lie inside the input.
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/net/PacketDatagram.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // An exact-size copy, so that the sanitizer sees any read past the packet.
    const std::vector<std::uint8_t> packet(data, data + size);
    const auto d = net::ParsePacketDatagram(packet);
    if (d) {
        const std::uint8_t* begin = packet.data();
        if (d->payload.data() < begin + 28 || d->payload.data() + d->payload.size() > begin + packet.size())
            __builtin_trap();
        volatile std::uint8_t sink = 0;
        for (const std::uint8_t b : d->payload)
            sink = sink ^ b;
    }
    return 0;
}
