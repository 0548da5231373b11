// A .qwb file read into a board: object lists with their class tags and records, and the
// pictures, which land as files in a private temporary folder and go with the board.

#include <cstdlib>
#include <filesystem>
#include <string>

#include "whiteboard/WBDoc.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const std::string folder = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "qvwbfuzz-XXXXXX").string();
        return std::string(mkdtemp(pattern.data())) + "/";
    }();
    CWBDoc doc;
    doc.SetTempFolder(folder);
    if (doc.LoadFromBytes(data, size)) {
        std::vector<BYTE> again;
        doc.StoreToBytes(&again);
    }
    doc.Clear();
    return 0;
}
