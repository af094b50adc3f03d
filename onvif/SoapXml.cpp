#include "onvif/SoapXml.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

namespace onvif {
namespace {

// Well-formed UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF, no NUL.
bool ValidUtf8(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const auto b = static_cast<unsigned char>(text[i]);
        if (b == 0)
            return false;
        if (b < 0x80) {
            ++i;
            continue;
        }
        std::size_t n = 0;
        unsigned min = 0;
        unsigned cp = 0;
        if ((b & 0xE0) == 0xC0) {
            n = 1, min = 0x80, cp = b & 0x1F;
        } else if ((b & 0xF0) == 0xE0) {
            n = 2, min = 0x800, cp = b & 0x0F;
        } else if ((b & 0xF8) == 0xF0) {
            n = 3, min = 0x10000, cp = b & 0x07;
        } else {
            return false;
        }
        if (i + n >= text.size())
            return false;
        for (std::size_t k = 1; k <= n; ++k) {
            const auto c = static_cast<unsigned char>(text[i + k]);
            if ((c & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (c & 0x3F);
        }
        if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += n + 1;
    }
    return true;
}

bool Named(SoapXml::Node node, std::string_view ns, std::string_view local) {
    return node->type == XML_ELEMENT_NODE && node->ns != nullptr &&
           reinterpret_cast<const char*>(node->ns->href) == ns &&
           reinterpret_cast<const char*>(node->name) == local;
}

// Depth and count of the elements below node, stopping once either bound is passed.
bool WithinBounds(SoapXml::Node node, int depth, std::size_t& count) {
    if (depth > SoapXml::kMaxDepth)
        return false;
    for (SoapXml::Node child = node->children; child != nullptr; child = child->next) {
        if (child->type != XML_ELEMENT_NODE)
            continue;
        if (++count > SoapXml::kMaxElements || !WithinBounds(child, depth + 1, count))
            return false;
    }
    return true;
}

} // namespace

void SoapXml::DocFree::operator()(_xmlDoc* doc) const {
    xmlFreeDoc(doc);
}

std::optional<SoapXml> SoapXml::Parse(std::string_view bytes, std::string& why) {
    if (bytes.size() > kMaxBytes) {
        why = "too large";
        return std::nullopt;
    }
    if (bytes.find("<!DOCTYPE") != std::string_view::npos) {
        why = "DOCTYPE";
        return std::nullopt;
    }
    if (!ValidUtf8(bytes)) {
        why = "invalid UTF-8";
        return std::nullopt;
    }
    const int options = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_NOCDATA;
    xmlDoc* doc = xmlReadMemory(bytes.data(), static_cast<int>(bytes.size()), nullptr, "UTF-8", options);
    if (doc == nullptr) {
        why = "not XML";
        return std::nullopt;
    }
    SoapXml xml(doc);
    Node root = xmlDocGetRootElement(doc);
    std::size_t count = 1;
    if (root == nullptr || !WithinBounds(root, 1, count)) {
        why = root == nullptr ? "not XML" : count > kMaxElements ? "too many elements" : "too deep";
        return std::nullopt;
    }
    if (!Named(root, kSoapNs, "Envelope") || Child(root, kSoapNs, "Body") == nullptr) {
        why = "not a SOAP envelope";
        return std::nullopt;
    }
    return xml;
}

SoapXml::Node SoapXml::BodyChild() const {
    Node body = Child(xmlDocGetRootElement(m_doc.get()), kSoapNs, "Body");
    if (body == nullptr)
        return nullptr;
    for (Node child = body->children; child != nullptr; child = child->next)
        if (child->type == XML_ELEMENT_NODE)
            return child;
    return nullptr;
}

SoapXml::Node SoapXml::Child(Node parent, std::string_view ns, std::string_view local) {
    if (parent == nullptr)
        return nullptr;
    for (Node child = parent->children; child != nullptr; child = child->next)
        if (Named(child, ns, local))
            return child;
    return nullptr;
}

std::vector<SoapXml::Node> SoapXml::Children(Node parent, std::string_view ns, std::string_view local) {
    std::vector<Node> found;
    if (parent == nullptr)
        return found;
    for (Node child = parent->children; child != nullptr; child = child->next)
        if (Named(child, ns, local))
            found.push_back(child);
    return found;
}

std::string SoapXml::Text(Node node) {
    if (node == nullptr)
        return {};
    xmlChar* content = xmlNodeGetContent(node);
    std::string text = content != nullptr ? reinterpret_cast<const char*>(content) : "";
    xmlFree(content);
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return {};
    const auto last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

std::string SoapXml::Attribute(Node node, const char* name) {
    if (node == nullptr)
        return {};
    xmlChar* value = xmlGetNoNsProp(node, reinterpret_cast<const xmlChar*>(name));
    std::string text = value != nullptr ? reinterpret_cast<const char*>(value) : "";
    xmlFree(value);
    return text;
}

std::string SoapXml::LocalName(Node node) {
    return node != nullptr ? reinterpret_cast<const char*>(node->name) : "";
}

std::string SoapXml::Namespace(Node node) {
    return node != nullptr && node->ns != nullptr ? reinterpret_cast<const char*>(node->ns->href) : "";
}

} // namespace onvif
