#pragma once

#include <cstdint>

#include "cameras/CameraInfo.h"
#include "cameras/CameraProtocol.h"

// What a list row owns: the camera's record and how it was found.
struct CameraItem {
    CameraInfo info;
    std::int32_t nSlot;        // searcher slot whose receiver got the reply; set requests leave there
    std::int32_t bSubnetMatch; // 1: address and mask fit one of the host's interfaces
    CameraProtocol eProtocol;  // the protocol that found it (32 bits: a 1 meant DH, a 0 MO_I)
};

static_assert(sizeof(CameraItem) == 332);
static_assert(offsetof(CameraItem, nSlot) == 320);
static_assert(offsetof(CameraItem, bSubnetMatch) == 324);
static_assert(offsetof(CameraItem, eProtocol) == 328);
static_assert(sizeof(CameraProtocol) == sizeof(std::int32_t));
