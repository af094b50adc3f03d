/*
 * Gives each datagram kind the stable name its counter is reported under, and sorts the kinds into
 * the two replies and the malformed rest.
 */
#include "search/SlotTraffic.h"

const char* DatagramKindName(DatagramKind kind) {
    switch (kind) {
    case DatagramKind::SearchReply:
        return "search_reply";
    case DatagramKind::SetReply:
        return "set_reply";
    case DatagramKind::TooShort:
        return "too_short";
    case DatagramKind::TooLong:
        return "too_long";
    case DatagramKind::WrongHeader:
        return "wrong_header";
    case DatagramKind::UnknownCommand:
        return "unknown_command";
    case DatagramKind::WrongLength:
        return "wrong_length";
    case DatagramKind::NotOurs:
        return "not_ours";
    case DatagramKind::Rejected:
        return "rejected";
    }
    // Reached only by a value outside the named enumerators, such as one cast from a number.
    return "unknown";
}

bool IsMalformed(DatagramKind kind) {
    return kind != DatagramKind::SearchReply && kind != DatagramKind::SetReply;
}
