#pragma once
// Documents for the conversion tests, made at test time: a two-page text document (RTF),
// a three-slide presentation and a three-sheet spreadsheet (OpenDocument packages under
// .pptx and .xlsx names, which the office suite recognises by their content), an HTML
// page, an AutoCAD interchange drawing, a PDF of n pages written byte by byte, and a
// stand-in office program that hangs with a helper of its own.

#include <cstddef>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "docconv/DocrenderEngine.h"

namespace doccorpus {

// A stand-in office program that writes beside the documents runs as it is: no jail, no
// confinement.
inline void RunUnconfined(DocrenderTools& tools)
{
    tools.jail.clear();
    tools.confine.clear();
    tools.allowUnconfined = true;
}

std::string MakeFolder(const std::string& tag);
void WriteFile(const std::string& path, const std::string& bytes);
std::string ReadFile(const std::string& path);
std::string TwoPageRtf();
std::string ThreeSlidePresentation();
std::string ThreeSheetSpreadsheet();
std::string HtmlPage();
// The same page in a web archive (quoted-printable, as browsers save one), and an agenda as
// XML whose first element's text is "Agenda".
std::string MhtPage();
std::string XmlAgenda();
// A web archive whose page shows one picture of about pictureBytes (base64 in the archive)
// at each of its references; and a page of about bytes whose tags never close
// ("<html><body>" and "<a b " after it).
std::string ArchiveNamingOnePicture(int references, std::size_t pictureBytes);
std::string UnclosedTags(std::size_t bytes);
// One line across a 100 x 100 drawing.
std::string DxfDrawing();
// One page of 300 x 200 points per content stream (stream i is object 4 + 2i); the extra
// objects follow the pages, trailerExtra goes into the trailer.
std::string PdfOfContents(const std::vector<std::string>& contents, const std::vector<std::string>& extraObjects = {},
                          const std::string& trailerExtra = "");
// A zip of stored entries in this order (the office suite reads an OpenDocument's mime
// type from the first one).
std::string StoredZip(const std::vector<std::pair<std::string, std::string>>& entries);
// The same with every entry but the first deflated (raw deflate, as the function gives it),
// as office programs write packages: the suite's type detection reads stored entries' bytes.
std::string PackedZip(const std::vector<std::pair<std::string, std::string>>& entries,
                      const std::function<std::string(const std::string&)>& deflate);
// An OpenDocument package of one content part: its mime type first and stored, as the
// office suite reads it, then the content (the namespaces beside the office one, the body's
// content) and the manifest.
std::string OpenDocumentPackage(const std::string& type, const std::string& namespaces, const std::string& body);
// n pages of 300 x 200 points, page i showing a bar of i * 20 points.
std::string PdfOfPages(int n);
// One page of 300 x 200 points in narrow stripes of many colours: JPEG quality shows.
std::string StripedPdf();
// A shell script that writes its helper's pid to pidFile and waits for it for ever.
std::string MakeHangingOffice(const std::string& folder, const std::string& pidFile);
bool ProcessGone(int pid);
// Waits up to timeoutMs for ProcessGone: a killed process dies a little later.
bool ProcessGoneWithin(int pid, int timeoutMs);

}  // namespace doccorpus
