#pragma once
// What the office suite is given in place of a document from outside, so that converting
// it reads nothing but the document: web pages lose every reference the import would
// fetch (pictures, style sheets, frames, objects, scripts, base and refresh links, CSS
// url() and @import), a web archive (.mht) becomes the page it holds with its own parts
// inlined as data: URIs, an XML file becomes the page a browser shows for it (its source
// text), and an RTF document loses its field instructions (INCLUDEPICTURE, INCLUDETEXT,
// LINK and the like) while keeping the results they last showed. The texts are untrusted;
// every function takes any bytes and returns a page, never reading a file. Pages are made
// in time linear in the text's size.
//
// Every tag of a page is written anew from what was read of it: names of name characters
// only (a name any reader could read otherwise ends its tag), values decoded and quoted.
// Pages are read in the charset they declare (one that declares none as UTF-8, GBK or what
// ICU's detector finds) and given in UTF-8, declared as such, so that the office suite
// reads the characters the cleaner read.

#include <atomic>
#include <cstddef>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

namespace qv::doc {

// Bounds on making a page: the most bytes it may have, and a flag that, once set from any
// thread, stops the work.
struct PageLimits {
    std::size_t maxBytes = std::numeric_limits<std::size_t>::max();
    const std::atomic<bool>* cancel = nullptr;
};

enum class PageResult { kMade, kTooLarge, kCancelled, kNoPage, kUnknownCharset };

// The most bytes a page made of a document of that size may have: four times the document
// plus 1 MiB. A web archive's pictures are written out at every reference to them, so an
// archive that names one picture many times would otherwise make a page without bound.
std::size_t MaxPageBytes(std::size_t documentBytes);

// The page with only the references that stay inside it: anchors ("#...") and data: URIs;
// empty when the page's charset cannot be read.
std::string SafeHtml(std::string_view html);
// The same within limits: kMade, kTooLarge, kCancelled or kUnknownCharset (the page is set
// only when made).
PageResult SafeHtml(std::string_view html, const PageLimits& limits, std::string* page);

// The page a web archive holds, made safe, its own pictures inlined as data: URIs: kMade,
// kTooLarge, kCancelled, kUnknownCharset, or kNoPage when the archive has no HTML part.
PageResult MhtPage(std::string_view mht, const PageLimits& limits, std::string* page);

// An HTML page that shows the XML text as it stands: kMade, kTooLarge, kCancelled, or
// kUnknownCharset when its encoding cannot be read.
PageResult XmlSourcePage(std::string_view xml, const PageLimits& limits, std::string* page);

// The RTF text without the groups that hold a field instruction; none for a text whose
// numbers readers may read otherwise (a number past 32 bits, a \bin of no bytes), so
// that no field hides behind one.
std::optional<std::string> RtfWithoutFieldInstructions(std::string_view rtf);

// Whether the bytes are a document that opens only with a password: a PDF that declares an
// encryption dictionary, an OpenDocument package whose manifest holds encryption data, or
// an Office Open XML document inside its encrypted container.
bool NeedsPassword(std::string_view bytes);

}  // namespace qv::doc
