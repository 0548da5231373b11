/*
 * Reads and writes the shared folder list's packed entries. Each 48-byte header is decoded at
 * fixed offsets with little-endian reads, followed by the name and the server list, whose byte
 * lengths sit in header bytes 46 and 47. BuildDocFolderEntry writes the same layout, so an entry
 * it builds parses back to the same fields, apart from a name or list longer than 255 bytes.
 */
#include "client/panels/DocFolderList.h"

#include <algorithm>
#include <cstring>

#include "platform/LittleEndian.h"

std::vector<ST_DOC_ENTRY> ParseDocFolderList(const BYTE* block, std::size_t size)
{
    std::vector<ST_DOC_ENTRY> entries;
    if (!block)
        return entries;
    std::size_t at = 0;
    // at never passes size, so size - at cannot wrap. The loop ends when fewer than 48 bytes
    // remain; a 50-byte block holds one header and at most 2 bytes of text.
    while (size - at >= kDocEntryHeaderSize) {
        const BYTE* h = block + at;
        const std::size_t nameLen = h[46], listLen = h[47];
        // Compared against the remaining bytes so nothing overflows. An entry whose text runs past
        // the end stops the parse, dropping it and everything after it.
        if (size - at - kDocEntryHeaderSize < nameLen + listLen)
            break;
        ST_DOC_ENTRY e;
        std::memcpy(e.key, h, 16);
        e.kind = h[16];
        e.pageCount = qv::GetLe16(h + 17);
        e.spare = qv::GetLe16(h + 19);
        std::memcpy(e.parentKey, h + 21, 16);
        e.compress = h[37];
        e.pageWidth = qv::GetLe16(h + 38);
        e.pageHeight = qv::GetLe16(h + 40);
        e.password = qv::GetLe32(h + 42);
        const char* text = reinterpret_cast<const char*>(h + kDocEntryHeaderSize);
        e.name.assign(text, nameLen);
        e.serverList.assign(text + nameLen, listLen);
        entries.push_back(std::move(e));
        at += kDocEntryHeaderSize + nameLen + listLen;
    }
    return entries;
}

std::vector<BYTE> BuildDocFolderEntry(const ST_DOC_ENTRY& e)
{
    // Each length is capped at 255 because it must fit in one header byte.
    const std::size_t nameLen = std::min<std::size_t>(e.name.size(), 255);
    const std::size_t listLen = std::min<std::size_t>(e.serverList.size(), 255);
    std::vector<BYTE> out(kDocEntryHeaderSize + nameLen + listLen, 0);
    BYTE* h = out.data();
    std::memcpy(h, e.key, 16);
    h[16] = e.kind;
    qv::PutLe16(h + 17, e.pageCount);
    qv::PutLe16(h + 19, e.spare);
    std::memcpy(h + 21, e.parentKey, 16);
    h[37] = static_cast<BYTE>(e.compress);
    qv::PutLe16(h + 38, e.pageWidth);
    qv::PutLe16(h + 40, e.pageHeight);
    // The 32-bit password goes out as two 16-bit halves, low at 42 and high at 44, which read back
    // as one little-endian 32-bit value.
    qv::PutLe16(h + 42, static_cast<WORD>(e.password));
    qv::PutLe16(h + 44, static_cast<WORD>(e.password >> 16));
    h[46] = static_cast<BYTE>(nameLen);
    h[47] = static_cast<BYTE>(listLen);
    std::memcpy(h + kDocEntryHeaderSize, e.name.data(), nameLen);
    std::memcpy(h + kDocEntryHeaderSize + nameLen, e.serverList.data(), listLen);
    return out;
}
