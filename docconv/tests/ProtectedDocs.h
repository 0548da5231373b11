#pragma once
// Password-protected documents made at test time: a PDF under the standard security
// handler (RC4, 40-bit key, revision 2) and an OpenDocument text in a zip whose content is
// deflated and then AES-256-CBC encrypted under a PBKDF2 key, as the office suite writes
// it. With an empty password the PDF is encrypted but opens without one, and the text is
// written in the clear: both then show that the rest of the file is sound.

#include <string>

namespace doccorpus {

// n pages of 300 x 200 points; userPassword is needed to open it (none when empty).
std::string ProtectedPdf(int pages, const std::string& userPassword);
// One paragraph of text; encrypted when password is not empty.
std::string ProtectedOdt(const std::string& password);
// Raw deflate (no zlib header), as zip entries hold it.
std::string RawDeflate(const std::string& data);

}  // namespace doccorpus
