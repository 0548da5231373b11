#pragma once
// The shared folder's list as the whiteboard server sends it: entries one after another,
// each a 48-byte header followed by the name and the file-server list (GBK, no NUL).

#include <cstddef>
#include <string>
#include <vector>

#include "platform/WinTypes.h"

struct ST_DOC_ENTRY {
    BYTE kind = 0;  // 1 folder, 2 document
    BYTE key[16] = {};
    BYTE parentKey[16] = {};
    DWORD password = 0;
    WORD compress = 0;
    WORD pageWidth = 0;
    WORD pageHeight = 0;
    WORD pageCount = 0;
    WORD spare = 0;          // carried by the list, not used
    std::string name;        // GBK
    std::string serverList;  // the servers holding the pages
};

constexpr BYTE kDocKindFolder = 1;
constexpr BYTE kDocKindDocument = 2;
constexpr std::size_t kDocEntryHeaderSize = 48;

// Every entry that lies wholly inside the block, in order; reading stops at the first
// one that runs past its end.
std::vector<ST_DOC_ENTRY> ParseDocFolderList(const BYTE* block, std::size_t size);
// One entry as the server writes it (the name and list cut to 255 bytes each).
std::vector<BYTE> BuildDocFolderEntry(const ST_DOC_ENTRY& entry);
