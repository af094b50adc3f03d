/*
 * Maps each CameraProtocol to its short key and its display name; Moi, and any value that is
 * neither Dh nor Onvif, falls out of the switch to the MO_I texts.
 */
#include "cameras/CameraProtocol.h"

const char* ProtocolKey(CameraProtocol protocol) {
    switch (protocol) {
    case CameraProtocol::Dh:
        return "dh";
    case CameraProtocol::Onvif:
        return "onvif";
    case CameraProtocol::Moi:
        break;
    }
    return "moi";
}

const char* ProtocolName(CameraProtocol protocol) {
    switch (protocol) {
    case CameraProtocol::Dh:
        return "DH";
    case CameraProtocol::Onvif:
        return "ONVIF";
    case CameraProtocol::Moi:
        break;
    }
    return "MO_I";
}
