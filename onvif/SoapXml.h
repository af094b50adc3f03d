#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct _xmlDoc;
struct _xmlNode;

namespace onvif {

inline constexpr char kSoapNs[] = "http://www.w3.org/2003/05/soap-envelope";
inline constexpr char kDeviceNs[] = "http://www.onvif.org/ver10/device/wsdl";
inline constexpr char kSchemaNs[] = "http://www.onvif.org/ver10/schema";

// A SOAP answer read through libxml2 with the rules every text from the network gets: refused
// before parsing when it is larger than kMaxBytes, holds a DOCTYPE (no DTD, so no entities to
// expand) or is not valid UTF-8; parsed without network access, entity substitution or DTD loading;
// refused after parsing when elements nest deeper than kMaxDepth or number more than kMaxElements.
// Elements are matched by namespace and local name, whatever prefixes the camera chose.
class SoapXml {
  public:
    using Node = const _xmlNode*;
    static constexpr std::size_t kMaxBytes = 64 * 1024;
    static constexpr int kMaxDepth = 64;
    static constexpr std::size_t kMaxElements = 4096;

    // The document, or nullopt with why set ("too large", "DOCTYPE", "invalid UTF-8", "not XML",
    // "too deep", "too many elements", "not a SOAP envelope").
    static std::optional<SoapXml> Parse(std::string_view bytes, std::string& why);

    // The first element child of the SOAP Body (the answer or the Fault), or null.
    Node BodyChild() const;

    // The first element child of parent with that namespace and local name, or null.
    static Node Child(Node parent, std::string_view ns, std::string_view local);
    static std::vector<Node> Children(Node parent, std::string_view ns, std::string_view local);
    // The element's text content, blanks at both ends removed; "" for null.
    static std::string Text(Node node);
    // An attribute without namespace; "" when missing.
    static std::string Attribute(Node node, const char* name);
    static std::string LocalName(Node node);
    static std::string Namespace(Node node);

  private:
    struct DocFree {
        void operator()(_xmlDoc* doc) const;
    };
    explicit SoapXml(_xmlDoc* doc) : m_doc(doc) {}
    std::unique_ptr<_xmlDoc, DocFree> m_doc;
};

} // namespace onvif
