// The text poppler's pdfinfo prints for a PDF from outside: a page count and a page size
// accepted only within their bounds.

#include <cstdint>
#include <string_view>

#include "docconv/PdfInfo.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    qv::doc::PdfInfo info;
    if (qv::doc::ParsePdfInfo(std::string_view(reinterpret_cast<const char*>(data), size), &info)) {
        if (info.pages < 1 || info.pages > qv::doc::kMaxPdfPages)
            __builtin_trap();
        if (!(info.widthPts >= 1 && info.heightPts >= 1))
            __builtin_trap();
    }
    return 0;
}
