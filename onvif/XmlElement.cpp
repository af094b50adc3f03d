/*
 * Answers lookups on one libxml2 element node by walking its child and attribute lists and
 * comparing namespace URI and local name, so the sender's choice of prefix does not matter. Every
 * method first checks for a null node and returns an empty view, empty vector, empty string or
 * nullopt. Child and Children look only at element nodes, skipping text, comments and other node
 * kinds. Text and Attribute join only text-bearing children. ResolveQName relies on libxml2's
 * namespace search through the element's ancestors.
 */
#include "onvif/XmlElement.h"

#include <libxml/tree.h>

namespace onvif {
namespace {

// A null name or href becomes an empty view, so a missing value compares equal to "".
std::string_view View(const xmlChar* text) {
    return text ? std::string_view(reinterpret_cast<const char*>(text)) : std::string_view();
}

// An element with no namespace yields "", so Is("", name) matches an unqualified element.
std::string_view NodeNamespace(const xmlNode* node) {
    return node->ns ? View(node->ns->href) : std::string_view();
}

} // namespace

std::string_view XmlElement::NamespaceUri() const {
    return node_ ? NodeNamespace(node_) : std::string_view();
}

std::string_view XmlElement::LocalName() const {
    return node_ ? View(node_->name) : std::string_view();
}

bool XmlElement::Is(std::string_view namespaceUri, std::string_view localName) const {
    return node_ && NamespaceUri() == namespaceUri && LocalName() == localName;
}

XmlElement XmlElement::Child(std::string_view namespaceUri, std::string_view localName) const {
    if (!node_)
        return {};
    for (const xmlNode* child = node_->children; child; child = child->next) {
        const XmlElement element(child);
        // Non-element nodes such as whitespace text or comments are skipped even when their name
        // matches.
        if (child->type == XML_ELEMENT_NODE && element.Is(namespaceUri, localName))
            return element;
    }
    return {};
}

std::vector<XmlElement> XmlElement::Children() const {
    std::vector<XmlElement> out;
    if (!node_)
        return out;
    for (const xmlNode* child = node_->children; child; child = child->next)
        if (child->type == XML_ELEMENT_NODE)
            out.emplace_back(child);
    return out;
}

std::vector<XmlElement> XmlElement::Children(std::string_view namespaceUri, std::string_view localName) const {
    std::vector<XmlElement> out;
    // Builds on Children(), so only element nodes are compared here.
    for (const XmlElement& child : Children())
        if (child.Is(namespaceUri, localName))
            out.push_back(child);
    return out;
}

std::string XmlElement::Text() const {
    std::string out;
    if (!node_)
        return out;
    // Comments and processing instructions are left out, as is text inside child elements.
    for (const xmlNode* child = node_->children; child; child = child->next)
        if (child->type == XML_TEXT_NODE || child->type == XML_CDATA_SECTION_NODE)
            out += View(child->content);
    return out;
}

std::optional<std::string> XmlElement::Attribute(std::string_view namespaceUri,
                                                 std::string_view localName) const {
    if (!node_)
        return std::nullopt;
    for (const xmlAttr* attr = node_->properties; attr; attr = attr->next) {
        const std::string_view ns = attr->ns ? View(attr->ns->href) : std::string_view();
        if (ns != namespaceUri || View(attr->name) != localName)
            continue;
        std::string value;
        // Only text-node children of the attribute are joined into its value.
        for (const xmlNode* text = attr->children; text; text = text->next)
            if (text->type == XML_TEXT_NODE)
                value += View(text->content);
        return value;
    }
    return std::nullopt;
}

std::optional<std::string> XmlElement::ResolveQName(std::string_view qname) const {
    if (!node_)
        return std::nullopt;
    // Only the first colon splits: "dn:NetworkVideoTransmitter" gives prefix "dn" and local name
    // "NetworkVideoTransmitter".
    const std::size_t colon = qname.find(':');
    const std::string prefix(colon == std::string_view::npos ? std::string_view() : qname.substr(0, colon));
    const std::string_view local = colon == std::string_view::npos ? qname : qname.substr(colon + 1);
    // An empty prefix passes nullptr, which makes xmlSearchNs look for the default namespace in
    // scope.
    const xmlNs* ns = xmlSearchNs(node_->doc, const_cast<xmlNode*>(node_),
                                  prefix.empty() ? nullptr : reinterpret_cast<const xmlChar*>(prefix.c_str()));
    // An unprefixed name with no default namespace still resolves, to "{}local".
    if (!ns && !prefix.empty())
        return std::nullopt;
    std::string out = "{";
    if (ns)
        out += View(ns->href);
    out += '}';
    out += local;
    return out;
}

} // namespace onvif
