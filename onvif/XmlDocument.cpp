#include "onvif/XmlDocument.h"

#include <mutex>
#include <optional>
#include <string_view>
#include <utility>

#include <libxml/SAX2.h>
#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/tree.h>

#include "platform/host/CodePage.h"

namespace onvif {
namespace {

// No network, no entity substitution (no XML_PARSE_NOENT), no DTD loading or validation, no HUGE:
// libxml2 keeps its own limits. The encoding a document declares is ignored: the bytes are read as
// the UTF-8 they were checked to be. Errors are not printed (they come from the network).
constexpr int kParseOptions =
    XML_PARSE_NONET | XML_PARSE_IGNORE_ENC | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;

// True when the bytes hold a markup declaration ("<!" that opens neither a comment nor a CDATA
// section): a DOCTYPE, or an ENTITY or ELEMENT declaration outside one. Found in the raw bytes, so the
// parser never sees a DTD, and with it no entity that could expand.
bool HasMarkupDeclaration(std::string_view text) {
    for (std::size_t at = text.find("<!"); at != std::string_view::npos; at = text.find("<!", at + 2)) {
        const std::string_view rest = text.substr(at + 2);
        if (!rest.starts_with("--") && !rest.starts_with("[CDATA["))
            return true;
    }
    return false;
}

// A NUL byte is no XML character, and without NULs the parser cannot take the bytes for UTF-16 or
// UCS-4 (its detection looks for NULs in the first bytes), so the DOCTYPE check above sees what the
// parser reads.
std::optional<XmlError> CheckBytes(std::string_view text) {
    if (text.size() > XmlDocument::kMaxBytes)
        return XmlError::TooLarge;
    for (std::size_t i = 0; i < text.size();) {
        // ASCII, nearly all of a SOAP message, needs no decoding.
        if (static_cast<unsigned char>(text[i]) < 0x80) {
            if (text[i] == '\0')
                return XmlError::NotXml;
            ++i;
            continue;
        }
        const host::Utf8Step step = host::DecodeUtf8At(text, i);
        if (!step.codePoint)
            return XmlError::BadUtf8;
        i += step.length;
    }
    if (HasMarkupDeclaration(text))
        return XmlError::Doctype;
    return std::nullopt;
}

// Counted while the parser runs, so a deep or wide document stops the parser at the bound instead of
// being built whole first.
struct ParseBounds {
    int depth = 0;
    std::size_t elements = 0;
    std::optional<XmlError> error;
};

void StartElement(void* ctx, const xmlChar* localname, const xmlChar* prefix, const xmlChar* uri,
                  int nbNamespaces, const xmlChar** namespaces, int nbAttributes, int nbDefaulted,
                  const xmlChar** attributes) {
    auto* ctxt = static_cast<xmlParserCtxtPtr>(ctx);
    auto* bounds = static_cast<ParseBounds*>(ctxt->_private);
    ++bounds->depth;
    ++bounds->elements;
    if (bounds->depth > XmlDocument::kMaxDepth || bounds->elements > XmlDocument::kMaxElements) {
        bounds->error = bounds->depth > XmlDocument::kMaxDepth ? XmlError::TooDeep : XmlError::TooLarge;
        xmlStopParser(ctxt);
        return;
    }
    xmlSAX2StartElementNs(ctx, localname, prefix, uri, nbNamespaces, namespaces, nbAttributes, nbDefaulted,
                          attributes);
}

void EndElement(void* ctx, const xmlChar* localname, const xmlChar* prefix, const xmlChar* uri) {
    auto* ctxt = static_cast<xmlParserCtxtPtr>(ctx);
    --static_cast<ParseBounds*>(ctxt->_private)->depth;
    xmlSAX2EndElementNs(ctx, localname, prefix, uri);
}

struct FreeContext {
    void operator()(xmlParserCtxtPtr ctxt) const { xmlFreeParserCtxt(ctxt); }
};

} // namespace

void XmlDocument::FreeDoc::operator()(_xmlDoc* doc) const {
    xmlFreeDoc(doc);
}

std::variant<XmlDocument, XmlError> XmlDocument::Parse(std::span<const std::uint8_t> bytes) {
    // libxml2 sets up its globals once; after that, parsing separate documents on several threads is safe.
    static std::once_flag initOnce;
    std::call_once(initOnce, [] { xmlInitParser(); });

    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (const auto refused = CheckBytes(text))
        return *refused;
    if (text.empty())
        return XmlError::NotXml;

    const std::unique_ptr<xmlParserCtxt, FreeContext> ctxt(
        xmlCreateMemoryParserCtxt(text.data(), static_cast<int>(text.size())));
    if (!ctxt)
        return XmlError::NotXml;
    xmlCtxtUseOptions(ctxt.get(), kParseOptions);
    ParseBounds bounds;
    ctxt->_private = &bounds;
    ctxt->sax->startElementNs = StartElement;
    ctxt->sax->endElementNs = EndElement;
    xmlParseDocument(ctxt.get());

    XmlDocument document(std::exchange(ctxt->myDoc, nullptr));
    if (bounds.error)
        return *bounds.error;
    if (!ctxt->wellFormed || !document.doc_ || !document.doc_->children)
        return XmlError::NotXml;
    if (document.doc_->intSubset || document.doc_->extSubset)
        return XmlError::Doctype;
    return document;
}

XmlElement XmlDocument::Root() const {
    return XmlElement(xmlDocGetRootElement(doc_.get()));
}

const char* XmlErrorName(XmlError error) {
    switch (error) {
    case XmlError::NotXml:
        return "not_xml";
    case XmlError::Doctype:
        return "doctype";
    case XmlError::TooLarge:
        return "too_large";
    case XmlError::TooDeep:
        return "too_deep";
    case XmlError::BadUtf8:
        return "bad_utf8";
    }
    return "not_xml";
}

std::string XmlEscape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&apos;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

} // namespace onvif
