/*
 * Lays a SimCamera into the fixed 320-byte DH record and reads texts and the port back out of one.
 * Encode starts from a zeroed array, so every byte a field leaves unwritten, including the padding
 * after each text, stays NUL.
 */
#include "tools/camsim/DhRecord.h"

#include <algorithm>

namespace camsim {
namespace {

void PutText(DhRecord::Bytes& record, DhRecord::Field field, const std::string& text) {
    // A text exactly as wide as its field gets no terminator, and one longer is cut; Text reading
    // it back stops at the field's end instead.
    const std::size_t n = std::min(text.size(), field.width);
    std::copy_n(text.begin(), n, record.begin() + static_cast<std::ptrdiff_t>(field.offset));
}

template <std::size_t N>
void PutBytes(DhRecord::Bytes& record, DhRecord::Field field, const std::array<std::uint8_t, N>& bytes) {
    static_assert(N > 0);
    // Copies at most the field's width, so a wider array cannot spill into the next field.
    std::copy_n(bytes.begin(), std::min(N, field.width),
                record.begin() + static_cast<std::ptrdiff_t>(field.offset));
}

} // namespace

DhRecord::Bytes DhRecord::Encode(const SimCamera& camera) {
    Bytes record{};
    PutText(record, kIp, camera.ip);
    PutText(record, kMask, camera.mask);
    PutText(record, kGateway, camera.gateway);
    PutText(record, kExtra, camera.extra);
    PutText(record, kDns, camera.dns);
    PutBytes(record, kReserved1, camera.reserved1);
    // Little-endian on the wire whatever the host's byte order.
    record[kPort.offset] = static_cast<std::uint8_t>(camera.port & 0xFFU);
    // Port 80 becomes 50 00 at offsets 86 and 87, and Port reads it back the same way.
    record[kPort.offset + 1] = static_cast<std::uint8_t>(camera.port >> 8);
    PutText(record, kP2p, camera.p2p);
    PutText(record, kName, camera.name);
    PutText(record, kSysVersion, camera.sysVersion);
    PutText(record, kAppVersion, camera.appVersion);
    PutText(record, kUser, camera.user);
    PutText(record, kPassword, camera.password);
    record[kReserved2.offset] = camera.reserved2;
    record[kDhcp.offset] = camera.dhcp;
    PutBytes(record, kReserved3, camera.reserved3);
    return record;
}

std::string DhRecord::Text(View record, Field field) {
    const auto begin = record.begin() + static_cast<std::ptrdiff_t>(field.offset);
    const auto end = begin + static_cast<std::ptrdiff_t>(field.width);
    // With no NUL inside the field, the whole width becomes the text.
    return std::string(begin, std::find(begin, end, std::uint8_t{0}));
}

std::uint16_t DhRecord::Port(View record) {
    return static_cast<std::uint16_t>(record[kPort.offset] | (record[kPort.offset + 1] << 8));
}

} // namespace camsim
