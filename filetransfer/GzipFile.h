#pragma once
// Whole-file gzip (one member, deflate) with the source's base name in the header, and
// its reverse. Errors come back as the texts the transfer log shows.

#include <string>

namespace qvfile {

bool GzipCompress(const std::string& source, const std::string& target, std::string& error, int level = 1);
// What an uncompressed file may reach, whatever its stream announces.
constexpr unsigned long kMaxInflated = 256ul << 20;

// Fails on anything but a whole gzip stream (plain or cut-short files included), and on a
// stream that inflates beyond the size its trailer announces or beyond kMaxInflated: a
// small download must not fill the disk. The target is created afresh (never through a
// link); the caller removes it after a failure.
bool GzipUncompress(const std::string& source, const std::string& target, std::string& error);

}  // namespace qvfile
