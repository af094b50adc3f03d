// libFuzzer target: a DH receiver's path for one datagram, from the check to the row texts.
#include <cstring>

#include "search/DhCodec.h"
#include "tests/fuzz/FuzzRows.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > kReceiveSize)
        return 0; // the receiver drops a longer datagram before any check
    // As in the receiver: the datagram at the start of a cleared buffer.
    static std::uint8_t buffer[kReceiveSize];
    std::memset(buffer, 0, sizeof buffer);
    if (size > 0)
        std::memcpy(buffer, data, size);
    const DhCheckResult r = CheckDhDatagram(std::span<const std::uint8_t>(buffer, size));
    if (r.verdict == DhVerdict::SearchReply && (r.code & 0xFFFF) == DH_CMD_SEARCH_REPLY) {
        // From the fuzzer's own bytes, so that a read past the datagram is caught.
        const CameraInfo info = DecodeDhSearchReply(std::span(data + kDhHeaderSize, size - kDhHeaderSize));
        BuildRowTexts(info, CameraProtocol::Dh);
        // Decoded from the datagram alone or from the whole cleared buffer: the same record.
        const CameraInfo padded = DecodeDhSearchReply(std::span(r.payload, sizeof(CameraInfo)));
        if (std::memcmp(&info, &padded, sizeof info) != 0)
            __builtin_trap();
    }
    return 0;
}
