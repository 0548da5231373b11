#pragma once
// What the office suite is given in place of a document from outside, so that converting
// it reads nothing but the document: web pages lose every reference the import would
// fetch (pictures, style sheets, frames, objects, scripts, base and refresh links, CSS
// url() and @import), a web archive (.mht) becomes the page it holds with its own parts
// inlined as data: URIs, an XML file becomes the page a browser shows for it (its source
// text), and an RTF document loses its field instructions (INCLUDEPICTURE, INCLUDETEXT,
// LINK and the like) while keeping the results they last showed. The texts are untrusted;
// every function takes any bytes and returns a page, never reading a file.

#include <map>
#include <string>
#include <string_view>

namespace qv::doc {

// The page with only the references that stay inside it: anchors ("#...") and data: URIs,
// plus those that embedded names (a web archive's parts) map to data: URIs.
std::string SafeHtml(std::string_view html, const std::map<std::string, std::string>& embedded = {});

// The page a web archive holds, made safe; false when no HTML part is found.
bool MhtPage(std::string_view mht, std::string* page);

// An HTML page that shows the XML text as it stands.
std::string XmlSourcePage(std::string_view xml);

// The RTF text without its field instruction groups.
std::string RtfWithoutFieldInstructions(std::string_view rtf);

// Whether the bytes are a document that opens only with a password: a PDF that declares an
// encryption dictionary, an OpenDocument package whose manifest holds encryption data, or
// an Office Open XML document inside its encrypted container.
bool NeedsPassword(std::string_view bytes);

}  // namespace qv::doc
