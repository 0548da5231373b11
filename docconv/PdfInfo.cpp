/*
 * Turns pdfinfo's text into a PdfInfo. The text is split into lines. The first "Pages:" line and
 * the first well-formed "Page size:" line are parsed with from_chars. The values are checked
 * against the page and side limits, and only then is info written, so any failure leaves it
 * untouched.
 */
#include "docconv/PdfInfo.h"

#include <charconv>

namespace qv::doc {

namespace {

constexpr double kMaxSidePts = 14400;  // 200 inches, the largest page PDF allows

std::string_view SkipBlanks(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    return s;
}

// A number at the start of s; s moves past it.
template <typename T>
bool TakeNumber(std::string_view& s, T* value)
{
    s = SkipBlanks(s);
    // from_chars skips no blanks, so SkipBlanks runs first; when no number follows, value is left
    // as it was and s has lost only its blanks.
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), *value);
    if (ec != std::errc())
        return false;
    s.remove_prefix(static_cast<std::size_t>(end - s.data()));
    return true;
}

}  // namespace

bool ParsePdfInfo(std::string_view text, PdfInfo* info)
{
    PdfInfo found;
    bool havePages = false, haveSize = false;
    while (!text.empty()) {
        const std::size_t eol = text.find('\n');
        std::string_view line = text.substr(0, eol);
        // A last line without a newline is taken whole and text empties, ending the loop.
        text.remove_prefix(eol == std::string_view::npos ? text.size() : eol + 1);
        if (!havePages && line.starts_with("Pages:")) {
            line.remove_prefix(6);
            // A "Pages:" line with no number leaves havePages false, so a later "Pages:" line is
            // still tried; the same holds for the size.
            havePages = TakeNumber(line, &found.pages);
        } else if (!haveSize && line.starts_with("Page size:")) {
            line.remove_prefix(10);
            line = SkipBlanks(line);
            // For "Page size: 612 x 792 pts" the width 612 and the height 792 are read; whatever
            // follows the height is ignored.
            if (!TakeNumber(line, &found.widthPts))
                continue;
            line = SkipBlanks(line);
            if (!line.starts_with("x"))
                continue;
            line.remove_prefix(1);
            haveSize = TakeNumber(line, &found.heightPts);
        }
    }
    if (!havePages || !haveSize)
        return false;
    if (found.pages < 1 || found.pages > kMaxPdfPages)
        return false;
    // Written so that a NaN fails too.
    if (!(found.widthPts >= 1 && found.widthPts <= kMaxSidePts))
        return false;
    if (!(found.heightPts >= 1 && found.heightPts <= kMaxSidePts))
        return false;
    *info = found;
    return true;
}

}  // namespace qv::doc
