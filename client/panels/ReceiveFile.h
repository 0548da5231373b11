#pragma once
// Where a file another member offers lands: its name cleaned so that it stays inside the
// receive folder, a new file that never replaces or follows anything already there, and
// the free space it needs. Qt-free.

#include <functional>
#include <string>

#include "platform/WinTypes.h"

// The name to store and show for a name as offered (GBK): the part after the last
// separator, without control characters or leading dots, at most kMaxReceiveName bytes of
// whole UTF-8 characters (the extension kept), "_" when nothing is left.
constexpr std::size_t kMaxReceiveName = 200;
std::string CleanReceiveName(const std::string& offeredGbk);

// Creates an empty file for name (already cleaned) in folder, exclusively and never
// through a link: name, else stem_2.ext, stem_3.ext, ... up to _999. Returns its path,
// empty when none could be created.
std::string ReserveReceiveFile(const std::string& folder, const std::string& name);

// Whether the file system of folder can take size more bytes.
bool HasRoomFor(const std::string& folder, DWORD size);
// What HasRoomFor asks for the free bytes; a test puts its own in place of statvfs, empty
// restores it.
using FreeSpaceProbe = std::function<unsigned long long(const std::string& folder)>;
void SetFreeSpaceProbe(FreeSpaceProbe probe);
