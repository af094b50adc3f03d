#pragma once

#include <optional>
#include <string>
#include <vector>

#include "cameras/CameraInfo.h"
#include "cameras/CameraProtocol.h"
#include "platform/net/IpAddrTable.h"

// The rules by which a camera's record becomes the texts of its list row.

// "AJ" for MO_I cameras, "ONVIF" for ONVIF cameras; for DH cameras "H" when szSysVersion reads
// a.b.c.d with a == 67 and c > 60, else "J" (also when the text does not supply its first and third
// numbers).
const char* ModelLabel(const CameraInfo& info, CameraProtocol protocol);

// 1 when the camera's address and mask fit the network of one row of table: same netmask, and
// address AND mask equal. A missing table (it could not be read) counts as a match.
int SubnetMatch(const CameraInfo& info, const net::IpAddrTable* table);

// The same for a camera found by protocol. An ONVIF camera tells no netmask: it matches when its
// address lies in the network of one row of table.
int SubnetMatch(const CameraInfo& info, CameraProtocol protocol, const net::IpAddrTable* table);

// Reads the host's interface table anew and applies SubnetMatch.
int SubnetMatchOnHost(const CameraInfo& info);

// Converts length bytes of UTF-8 into the window code page. False (out empty) when the conversion
// fails or the text is empty. Invalid sequences become U+FFFD.
bool Utf8ToLocal(const char* text, int length, std::vector<char>& out);

// Column 1: szName converted; a converted text that begins with "?" loses that one character.
std::string NameColumnText(const CameraInfo& info);

// Column 2 of a camera in a local subnet: "address:port".
std::string AddressColumnText(const CameraInfo& info);

// The camera's web page, "http://a.b.c.d:port", built from the four numbers szIp reads as (a plain
// dotted quad only), so the address can name no other host. nullopt when szIp is anything else: a
// camera-supplied text never reaches the opener.
std::optional<std::string> WebPageUrl(const CameraInfo& info);
