#pragma once
// What a document is as the office suite sees it. The suite's type detection reads the
// first bytes and picks its import by them, whatever the file's name says (an SVG drawing
// named .doc is imported as a drawing), so the conversion judges a document by the same
// bytes, and takes every reading the suite might make: markup, RTF, the office
// containers, PDF, pictures, text.

#include <cstddef>
#include <string_view>

namespace qv::doc {

enum class DocumentKind {
    kRtf,       // "{\" first: RTF
    kHtml,      // markup a web import takes: an html element or document type, or an HTML element first
    kXml,       // any other markup, in any encoding: XML and what is made of it (SVG, flat OpenDocument, ...)
    kOle2,      // a compound file: Office 97-2003, Works, WPS, Visio
    kZip,       // a zip package: Office Open XML, OpenDocument
    kPdf,       // "%PDF-" in the first 1 KiB, where PDF readers look for it
    kMetafile,  // a Windows metafile (WMF, EMF)
    kPicture,   // pixels: PNG, JPEG, GIF, BMP, TIFF, WebP
    kText,      // text with no markup first: no control bytes but the blanks
    kOther,     // bytes of no kind above
};

// The bytes of a document's start the kind is told by; the rest is not read.
constexpr std::size_t kKindHeadBytes = 4096;

// The kind of a document by its first bytes (kKindHeadBytes of them, or all when fewer).
DocumentKind KindOf(std::string_view head);

}  // namespace qv::doc
