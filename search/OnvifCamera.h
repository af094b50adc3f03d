#pragma once

#include <cstdint>
#include <memory>

#include "cameras/CameraInfo.h"
#include "cameras/OnvifFacts.h"
#include "onvif/WsDiscovery.h"

// An ONVIF camera as a ProbeMatch or Hello describes it: the record its row gets, and the facts that
// ride beside it.
struct OnvifCamera {
    CameraInfo info;
    std::shared_ptr<const OnvifFacts> facts;
};

// The row's record from a match whose datagram came from source (network order): szIp is the
// source's dotted quad, szName the name scope (else the hardware scope), the HTTP port that of the
// first http XAddr whose host is exactly that address (else 80). An XAddr on another host is kept in
// the facts and never used. szMask stays empty: WS-Discovery tells no netmask.
OnvifCamera MakeOnvifCamera(const onvif::DiscoveryMatch& match, std::uint32_t source);
