#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "onvif/DeviceFacts.h"
#include "onvif/DeviceUrl.h"
#include "onvif/HttpPost.h"
#include "onvif/SoapFault.h"

namespace onvif {

class SoapXml;

struct Credentials {
    std::string username;
    std::string password;
};

// A value read from the camera, or why not.
template <class T> struct Outcome {
    std::optional<T> value;
    CallError error;
};
struct Done {};

// The ONVIF device service of one camera. Calls go only to URLs on the camera's own address (an
// XAddr naming another host is never called). With credentials, every call but
// GetSystemDateAndTime carries a UsernameToken whose Created follows the camera's clock (read once,
// on the first signed call), and HTTP Digest answers a Digest challenge.
class DeviceClient {
  public:
    DeviceClient(std::uint32_t cameraAddress, DeviceUrl url, std::optional<Credentials> credentials,
                 HttpLimits limits = {});

    Outcome<std::chrono::system_clock::time_point> GetSystemDateAndTime();
    Outcome<DeviceInformation> GetDeviceInformation();
    Outcome<std::vector<NetworkInterface>> GetNetworkInterfaces();
    Outcome<std::vector<std::string>> GetNetworkDefaultGateway();
    Outcome<DnsInformation> GetDNS();
    Outcome<std::vector<NetworkProtocol>> GetNetworkProtocols();

    // Manual address and prefix, or DHCP when address is nullopt. The value: RebootNeeded.
    Outcome<bool> SetNetworkInterfaces(const std::string& token, const std::optional<Ipv4Address>& address);
    Outcome<Done> SetNetworkDefaultGateway(const std::vector<std::string>& ipv4);
    Outcome<Done> SetDNS(const std::vector<std::string>& ipv4);
    Outcome<Done> SetNetworkProtocols(const std::vector<NetworkProtocol>& protocols);
    Outcome<Done> SystemReboot();

    // The camera's clock minus the PC's, once read.
    std::optional<std::chrono::seconds> ClockOffset() const { return m_clockOffset; }
    const DeviceUrl& Url() const { return m_url; }

  private:
    struct Answer;
    // Sends the body (one element of the device namespace) and returns the answer's Body child
    // named `answer`, or the error.
    Outcome<Answer> Call(const std::string& action, const std::string& body, bool sign);

    std::uint32_t m_cameraAddress;
    DeviceUrl m_url;
    std::optional<Credentials> m_credentials;
    HttpLimits m_limits;
    std::optional<std::chrono::seconds> m_clockOffset;
    bool m_clockAsked = false;
};

// The envelope of a request: SOAP 1.2 with the tds and tt prefixes declared, the security header
// (if any) and the body.
std::string BuildEnvelope(const std::string& securityHeader, const std::string& body);

} // namespace onvif
