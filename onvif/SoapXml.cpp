/*
 * Wraps a parsed XmlDocument that passed a SOAP 1.2 envelope check, and gives access to the first
 * Body child and to element text with blanks trimmed.
 */
#include "onvif/SoapXml.h"

#include <cstdint>
#include <span>
#include <utility>
#include <variant>

namespace onvif {

std::optional<SoapXml> SoapXml::Parse(std::string_view bytes, std::string& why) {
    auto parsed =
        XmlDocument::Parse(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
    if (const auto* error = std::get_if<XmlError>(&parsed)) {
        why = XmlErrorName(*error);
        return std::nullopt;
    }
    SoapXml xml(std::move(std::get<XmlDocument>(parsed)));
    const XmlElement root = xml.m_doc.Root();
    // An Envelope in another namespace, or one without a Body, is rejected as not_soap.
    if (!root.Is(kSoapNs, "Envelope") || !root.Child(kSoapNs, "Body")) {
        why = "not_soap";
        return std::nullopt;
    }
    return xml;
}

XmlElement SoapXml::BodyChild() const {
    const auto children = m_doc.Root().Child(kSoapNs, "Body").Children();
    return children.empty() ? XmlElement() : children.front();
}

std::string SoapXml::Text(const XmlElement& element) {
    const std::string text = element.Text();
    // Only space, tab, CR and LF are trimmed, and text made of nothing else gives an empty string.
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return {};
    const auto last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

} // namespace onvif
