#pragma once
// Documents for the import tests, made at test time: a two-page text document (RTF), a
// three-slide presentation (flat OpenDocument XML under a .pptx name, which the office
// suite recognises by its content), a PDF of n pages written byte by byte, and a stand-in
// office program that hangs with a helper of its own.

#include <string>

namespace wbdoctest {

std::string MakeFolder(const std::string& tag);
void WriteFile(const std::string& path, const std::string& bytes);
std::string ReadFile(const std::string& path);
std::string TwoPageRtf();
std::string ThreeSlidePresentation();
// n pages of 300 x 200 points, page i showing a bar of i * 20 points.
std::string PdfOfPages(int n);
// A shell script that writes its helper's pid to pidFile and waits for it for ever.
std::string MakeHangingOffice(const std::string& folder, const std::string& pidFile);
bool ProcessGone(int pid);

}  // namespace wbdoctest
