// The shared folder's list block as the whiteboard server sends it: every entry read lies
// inside the block, and the entries written again read back the same.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "client/panels/DocFolderList.h"

namespace {

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::vector<ST_DOC_ENTRY> entries = ParseDocFolderList(data, size);
    std::vector<BYTE> again;
    for (const ST_DOC_ENTRY& e : entries) {
        const std::vector<BYTE> one = BuildDocFolderEntry(e);
        again.insert(again.end(), one.begin(), one.end());
    }
    Check(again.size() <= size);
    // The entries read are the block's head, byte for byte (the compression flag is a byte).
    Check(again.empty() || std::memcmp(again.data(), data, again.size()) == 0);
    const std::vector<ST_DOC_ENTRY> back = ParseDocFolderList(again.data(), again.size());
    Check(back.size() == entries.size());
    for (std::size_t i = 0; i < back.size(); ++i) {
        Check(back[i].name == entries[i].name && back[i].serverList == entries[i].serverList);
        Check(std::memcmp(back[i].key, entries[i].key, 16) == 0 && back[i].password == entries[i].password);
    }
    return 0;
}
