#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "onvif/XmlDocument.h"
#include "onvif/XmlElement.h"

namespace onvif {

inline constexpr char kSoapNs[] = "http://www.w3.org/2003/05/soap-envelope";
inline constexpr char kDeviceNs[] = "http://www.onvif.org/ver10/device/wsdl";
inline constexpr char kSchemaNs[] = "http://www.onvif.org/ver10/schema";

// A SOAP 1.2 answer, read through XmlDocument (its rules: no DOCTYPE, bounded size, depth and
// element count, UTF-8 only), whose root is an Envelope with a Body.
class SoapXml {
  public:
    // The document, or nullopt with why set (XmlErrorName's names, or "not_soap").
    static std::optional<SoapXml> Parse(std::string_view bytes, std::string& why);

    // The first element child of the Body (the answer or the Fault), or an empty element.
    XmlElement BodyChild() const;

    // An element's text with blanks at both ends removed.
    static std::string Text(const XmlElement& element);

  private:
    explicit SoapXml(XmlDocument doc) : m_doc(std::move(doc)) {}
    XmlDocument m_doc;
};

} // namespace onvif
