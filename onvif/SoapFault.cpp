/*
 * Turns the outcome of a device call into user text and sorts SOAP 1.2 faults into CallFailure
 * kinds. ReadFault takes the code, the innermost non-empty subcode and the reason text from a
 * parsed answer. ClassifyFault then picks a kind from the local part of the subcode, or of the
 * code when there is no subcode. Describe renders any CallError.
 */
#include "onvif/SoapFault.h"

#include <array>

#include "onvif/SoapXml.h"

namespace onvif {
namespace {

// Strips a namespace prefix: "ter:NotAuthorized" gives "NotAuthorized", and a name with no colon
// comes back whole. The result is a view into the argument.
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
    XmlElement fault = xml.BodyChild();
    // Only a Fault in the SOAP 1.2 namespace counts. A fault in another namespace, or any other
    // first child, gives nullopt.
    if (fault.LocalName() != "Fault" || fault.NamespaceUri() != kSoapNs)
        return std::nullopt;
    SoapFault result;
    XmlElement code = fault.Child(kSoapNs, "Code");
    result.code = SoapXml::Text(code.Child(kSoapNs, "Value"));
    // Subcodes nest; the innermost names the fault most precisely. The nesting is bounded by the
    // document's depth limit.
    for (XmlElement sub = code.Child(kSoapNs, "Subcode"); sub; sub = sub.Child(kSoapNs, "Subcode")) {
        const std::string value = SoapXml::Text(sub.Child(kSoapNs, "Value"));
        // An empty Value in a deeper Subcode does not overwrite the value found above it.
        if (!value.empty())
            result.subcode = value;
    }
    result.reason = SoapXml::Text(fault.Child(kSoapNs, "Reason").Child(kSoapNs, "Text"));
    return result;
}

CallError ClassifyFault(const SoapFault& fault) {
    // For example, code "s:Sender" with subcode "ter:ActionNotSupported" gives NotSupported.
    const std::string_view name = LocalPart(fault.subcode.empty() ? fault.code : fault.subcode);
    for (const std::string_view credential : kCredentialCodes)
        if (name == credential)
            return {CallFailure::Credentials, std::string(name)};
    if (name == "ActionNotSupported")
        return {CallFailure::NotSupported, std::string(name)};
    // The detail keeps the prefix as written, with the reason in parentheses when there is one.
    std::string detail = fault.subcode.empty() ? fault.code : fault.subcode;
    if (!fault.reason.empty())
        detail += " (" + fault.reason + ")";
    return {CallFailure::Fault, detail};
}

} // namespace onvif
