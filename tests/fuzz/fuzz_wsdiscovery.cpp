// libFuzzer target: the WS-Discovery codec and the XML layer under it, which read whatever any host on
// the segment sends to port 3702. Whatever it accepts lies within the bounds and is valid UTF-8, and
// the scope facts read from it are valid UTF-8 without control characters.
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "onvif/WsDiscovery.h"
#include "platform/host/CodePage.h"

namespace {

bool ValidText(const std::string& text, bool allowControls) {
    for (std::size_t i = 0; i < text.size();) {
        const host::Utf8Step step = host::DecodeUtf8At(text, i);
        if (!step.codePoint || *step.codePoint == 0 ||
            (!allowControls && (*step.codePoint < 0x20 || *step.codePoint == 0x7F)))
            return false;
        i += step.length;
    }
    return true;
}

bool ValidField(const std::string& text) {
    return text.size() <= onvif::kMaxFieldBytes && ValidText(text, true);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // An exact-size copy, so that the sanitizer sees any read past the datagram.
    const std::vector<std::uint8_t> bytes(data, data + size);
    const auto parsed = onvif::ParseDiscovery(bytes);
    if (std::holds_alternative<onvif::DiscoveryReject>(parsed)) {
        if (std::string(onvif::RejectName(std::get<onvif::DiscoveryReject>(parsed))).empty())
            __builtin_trap();
        return 0;
    }
    const auto& message = std::get<onvif::DiscoveryMessage>(parsed);
    if (message.matches.size() > onvif::kMaxMatches || !ValidField(message.messageId) ||
        !ValidField(message.relatesTo))
        __builtin_trap();
    if (message.kind != onvif::DiscoveryMessage::Kind::ProbeMatches && message.matches.size() != 1)
        __builtin_trap();
    for (const auto& match : message.matches) {
        if (match.endpoint.empty() || !ValidField(match.endpoint) || match.types.size() > onvif::kMaxTypes ||
            match.scopes.size() > onvif::kMaxScopes || match.xaddrs.size() > onvif::kMaxXAddrs)
            __builtin_trap();
        for (const auto* list : {&match.scopes, &match.xaddrs})
            for (const std::string& entry : *list)
                if (entry.empty() || !ValidField(entry))
                    __builtin_trap();
        // A resolved type carries its namespace URI beside the local name, so only its UTF-8 is bounded.
        for (const std::string& type : match.types)
            if (type.empty() || !ValidText(type, true))
                __builtin_trap();
        const onvif::ScopeFacts facts = onvif::ReadScopes(match.scopes);
        if (!ValidText(facts.name, false) || !ValidText(facts.hardware, false) ||
            !ValidText(facts.location, false))
            __builtin_trap();
    }
    return 0;
}
