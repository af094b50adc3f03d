#pragma once

#include <string>
#include <vector>

namespace onvif {

// What the device service tells, as plain values. Texts are the camera's bytes (valid UTF-8, the XML
// layer checked that) and may hold anything printable or not: show them as data.

struct DeviceInformation {
    std::string manufacturer, model, firmwareVersion, serialNumber, hardwareId;
};

struct Ipv4Address {
    std::string address;
    int prefixLength = 0;
};

struct NetworkInterface {
    std::string token;
    bool enabled = false;
    std::string name, hwAddress;
    int mtu = 0;
    bool ipv4Enabled = false;
    bool dhcp = false;
    std::vector<Ipv4Address> manual, fromDhcp;
};

struct DnsInformation {
    bool fromDhcp = false;
    std::vector<std::string> searchDomains, manual, fromDhcpServers;
};

struct NetworkProtocol {
    std::string name; // HTTP, HTTPS, RTSP
    bool enabled = false;
    std::vector<int> ports;
};

} // namespace onvif
