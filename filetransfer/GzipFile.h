#pragma once
// Whole-file gzip (one member, deflate) with the source's base name in the header, and
// its reverse. Errors come back as the texts the transfer log shows.

#include <string>

namespace qvfile {

bool GzipCompress(const std::string& source, const std::string& target, std::string& error, int level = 1);
// Fails on anything but a whole gzip stream (plain or cut-short files included).
bool GzipUncompress(const std::string& source, const std::string& target, std::string& error);

}  // namespace qvfile
