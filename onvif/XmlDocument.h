#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "onvif/XmlElement.h"

struct _xmlDoc;

namespace onvif {

// Why bytes from the network were not taken as a document.
enum class XmlError {
    NotXml,   // not well-formed XML (an undeclared entity reference included)
    Doctype,  // a document type declaration: refused before parsing, so no DTD and no entity exists
    TooLarge, // more than kMaxBytes, or more than kMaxElements elements
    TooDeep,  // elements nested deeper than kMaxDepth
    BadUtf8,  // bytes that are not valid UTF-8 (the only encoding read)
};

// A document parsed from untrusted bytes with libxml2 under fixed rules: no DOCTYPE at all (checked in
// the bytes before the parser runs, and again on the result), no network access, no entity
// substitution, no DTD loading, libxml2's own size limits kept (no HUGE), UTF-8 only, and bounds on
// size, depth and element count.
class XmlDocument {
  public:
    static constexpr std::size_t kMaxBytes = std::size_t{64} * 1024;
    static constexpr int kMaxDepth = 64;
    static constexpr std::size_t kMaxElements = 4096;

    static std::variant<XmlDocument, XmlError> Parse(std::span<const std::uint8_t> bytes);

    XmlElement Root() const;

  private:
    struct FreeDoc {
        void operator()(_xmlDoc* doc) const;
    };
    explicit XmlDocument(_xmlDoc* doc) : doc_(doc) {}

    std::unique_ptr<_xmlDoc, FreeDoc> doc_;
};

// The reason's short name: "not_xml", "doctype", "too_large", "too_deep", "bad_utf8".
const char* XmlErrorName(XmlError error);

// Text escaped for XML element content and attribute values (our own texts placed in a message).
std::string XmlEscape(std::string_view text);

} // namespace onvif
