#pragma once
// The fax cover page: eight texts drawn in black at fixed places onto a template picture
// made 1-bit, written as a one-page TIFF at 204 x 196 dpi with the compression and fill
// order of the printer's settings (JPEG, which has no 1-bit form, as CCITT Group 4). A page
// that cannot be written whole is removed.

#include <string>

namespace qv::doc {

constexpr int kCoverTexts = 8;
// The Software field of fax files: the vendor's web address, set at build time.
const char* VendorWebAddress();

// 0, DOCRENDER_ERR_SOURCE (template or output cannot be opened) or DOCRENDER_ERR_NOENGINE
// (a row not written).
int CreateFaxCover(const std::string& printerName, const std::string& templatePath, const std::string& outputPath,
                   const char* const texts[kCoverTexts]);

}  // namespace qv::doc
