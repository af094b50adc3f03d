// libFuzzer target: the receive helper's request parser, which any local account can feed. Whatever it
// accepts lies within the limits and reads back the same from its own text.
#include <cstdint>
#include <string>
#include <vector>

#include "recvhelper/RelayRequest.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // An exact-size copy, so that the sanitizer sees any read past the request.
    const std::vector<std::uint8_t> bytes(data, data + size);
    std::string error;
    const auto request = recvhelper::ParseRelayRequest(bytes, error);
    if (!request) {
        if (error.empty())
            __builtin_trap();
        return 0;
    }
    if (request->ifindexes.size() > recvhelper::kMaxRelaySlots ||
        request->addresses.size() > recvhelper::kMaxProbeAddresses)
        __builtin_trap();
    const std::string text = recvhelper::FormatRelayRequest(*request);
    const auto again =
        recvhelper::ParseRelayRequest(std::vector<std::uint8_t>(text.begin(), text.end()), error);
    if (!again || again->kind != request->kind || again->ifindexes != request->ifindexes ||
        again->ifindex != request->ifindex || again->waitMs != request->waitMs ||
        again->addresses != request->addresses)
        __builtin_trap();
    return 0;
}
