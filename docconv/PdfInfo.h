#pragma once
// What the document import needs of a PDF, read from the text that poppler's pdfinfo
// prints: the page count ("Pages:") and the first page's size in points ("Page size:").
// The text comes from a child process reading an outside file, so it is untrusted.

#include <cstddef>
#include <string_view>

namespace qv::doc {

struct PdfInfo {
    int pages = 0;
    double widthPts = 0;
    double heightPts = 0;
};

// The most objects a PDF may hold; more pages than that is no PDF. How many pages a
// conversion takes is the engine's page limit.
constexpr int kMaxPdfPages = 8388607;

// False unless both lines are there with a page count in 1..kMaxPdfPages and a size whose
// sides lie in 1..14400 points.
bool ParsePdfInfo(std::string_view text, PdfInfo* info);

}  // namespace qv::doc
