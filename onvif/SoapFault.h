#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace onvif {

// What a refused or failed call comes to, for the user.
enum class CallFailure {
    None,
    Unreachable,  // no HTTP answer (refused, timed out, too large)
    Credentials,  // NotAuthorized, FailedAuthentication, or HTTP 401
    NotSupported, // ActionNotSupported
    Fault,        // any other SOAP fault, named
    BadAnswer,    // an answer that is not the expected SOAP
    NotAllowed,   // the client refused the call itself (a URL off the camera's address)
};

struct CallError {
    CallFailure kind = CallFailure::None;
    std::string detail; // the fault's innermost code and reason, or the transport's error

    explicit operator bool() const { return kind != CallFailure::None; }
};

// "credentials needed or wrong", "not supported", "fault ter:InvalidArgVal: ...", ...
std::string Describe(const CallError& error);

// A SOAP 1.2 Fault: its Code value, the innermost Subcode value (as written, "prefix:Name"), and the
// first Reason text.
struct SoapFault {
    std::string code;
    std::string subcode;
    std::string reason;
};

class SoapXml;
// The fault in an answer whose Body holds one, else nullopt.
std::optional<SoapFault> ReadFault(const SoapXml& xml);

// Credentials for NotAuthorized and FailedAuthentication subcodes (whatever their prefix),
// NotSupported for ActionNotSupported, Fault for the rest.
CallError ClassifyFault(const SoapFault& fault);

} // namespace onvif
