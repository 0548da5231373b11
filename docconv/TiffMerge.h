#pragma once
// Fax files: counting the pages of a TIFF file, appending one multi-page 1-bit TIFF file to
// another, and putting a cover page in front of a document (the cover and the document's
// first page become one tall first page). Pages are copied row by row as decoded
// scanlines and written with the compression their source page names (word-aligned
// Modified Huffman pages as Group 3, which libtiff writes whole). An output that
// cannot be written whole, or whose source rows cannot all be read, is removed.

#include <string>

namespace qv::doc {

// Rows are counted in 16 bits: longer pages are cut there.
constexpr unsigned kMaxPageRows = 65535;
// Pages are 1-bit fax pages of at most this many columns; any other page fails the merge
// (kTiffMergeWriteFailed) before a row is read.
constexpr unsigned kMaxPageWidth = 65535;

// The page count (1 or more), or DOCRENDER_ERR_SOURCE.
int GetTiffPageCount(const std::string& path);
// kTiffMergeOk, kTiffMergeWriteFailed or kTiffMergeOpenFailed.
int TiffMerge(const std::string& first, const std::string& second, const std::string& output);
int TiffMergeCover(const std::string& cover, const std::string& document, const std::string& output);

}  // namespace qv::doc
