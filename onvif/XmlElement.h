#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct _xmlNode;

namespace onvif {

// An element of a parsed XmlDocument, looked up by namespace URI and local name, so that any prefix
// (or a default namespace) the sender chose works. A view: valid while its document lives. A default-
// constructed or not-found element is empty (false); every lookup on an empty element finds nothing.
class XmlElement {
  public:
    XmlElement() = default;
    explicit XmlElement(const _xmlNode* node) : node_(node) {}

    explicit operator bool() const { return node_ != nullptr; }

    // The element's namespace URI ("" for none) and local name.
    std::string_view NamespaceUri() const;
    std::string_view LocalName() const;
    bool Is(std::string_view namespaceUri, std::string_view localName) const;

    // The first child element with that name, or an empty element.
    XmlElement Child(std::string_view namespaceUri, std::string_view localName) const;
    // The child elements in document order: all, or those with that name.
    std::vector<XmlElement> Children() const;
    std::vector<XmlElement> Children(std::string_view namespaceUri, std::string_view localName) const;

    // The element's own text: its text and CDATA children joined, child elements' text left out.
    std::string Text() const;

    // An attribute's value; namespaceUri "" names an unqualified attribute.
    std::optional<std::string> Attribute(std::string_view namespaceUri, std::string_view localName) const;

    // A QName written in this element's content ("prefix:local" or "local") in Clark notation
    // "{namespace-uri}local", the prefix resolved with the declarations in scope here (no prefix: the
    // default namespace). nullopt when the prefix is not declared.
    std::optional<std::string> ResolveQName(std::string_view qname) const;

  private:
    const _xmlNode* node_ = nullptr;
};

} // namespace onvif
