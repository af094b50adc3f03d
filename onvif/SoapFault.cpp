#include "onvif/SoapFault.h"

#include <array>

#include "onvif/SoapXml.h"

namespace onvif {
namespace {

std::string_view LocalPart(std::string_view qname) {
    const auto colon = qname.rfind(':');
    return colon == std::string_view::npos ? qname : qname.substr(colon + 1);
}

constexpr std::array<std::string_view, 3> kCredentialCodes{"NotAuthorized", "FailedAuthentication",
                                                           "InvalidSecurityToken"};

} // namespace

std::string Describe(const CallError& error) {
    switch (error.kind) {
    case CallFailure::None:
        return "done";
    case CallFailure::Unreachable:
        return "no answer: " + error.detail;
    case CallFailure::Credentials:
        return "credentials needed or wrong";
    case CallFailure::NotSupported:
        return "not supported";
    case CallFailure::Fault:
        return "refused: " + error.detail;
    case CallFailure::BadAnswer:
        return "unreadable answer: " + error.detail;
    case CallFailure::NotAllowed:
        return "not called: " + error.detail;
    }
    return error.detail;
}

std::optional<SoapFault> ReadFault(const SoapXml& xml) {
    SoapXml::Node fault = xml.BodyChild();
    if (SoapXml::LocalName(fault) != "Fault" || SoapXml::Namespace(fault) != kSoapNs)
        return std::nullopt;
    SoapFault result;
    SoapXml::Node code = SoapXml::Child(fault, kSoapNs, "Code");
    result.code = SoapXml::Text(SoapXml::Child(code, kSoapNs, "Value"));
    // Subcodes nest; the innermost names the fault most precisely. The nesting is bounded by the
    // document's depth limit.
    for (SoapXml::Node sub = SoapXml::Child(code, kSoapNs, "Subcode"); sub != nullptr;
         sub = SoapXml::Child(sub, kSoapNs, "Subcode")) {
        const std::string value = SoapXml::Text(SoapXml::Child(sub, kSoapNs, "Value"));
        if (!value.empty())
            result.subcode = value;
    }
    result.reason = SoapXml::Text(SoapXml::Child(SoapXml::Child(fault, kSoapNs, "Reason"), kSoapNs, "Text"));
    return result;
}

CallError ClassifyFault(const SoapFault& fault) {
    const std::string_view name = LocalPart(fault.subcode.empty() ? fault.code : fault.subcode);
    for (const std::string_view credential : kCredentialCodes)
        if (name == credential)
            return {CallFailure::Credentials, std::string(name)};
    if (name == "ActionNotSupported")
        return {CallFailure::NotSupported, std::string(name)};
    std::string detail = fault.subcode.empty() ? fault.code : fault.subcode;
    if (!fault.reason.empty())
        detail += " (" + fault.reason + ")";
    return {CallFailure::Fault, detail};
}

} // namespace onvif
