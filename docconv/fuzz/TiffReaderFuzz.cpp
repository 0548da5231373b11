// A fax file from outside: its directories are counted, and it is merged with itself and
// put behind itself as a cover. Whatever the bytes, no output is left half written.

#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "docconv/DocrenderResult.h"
#include "docconv/TiffMerge.h"

namespace {

const std::string& Folder()
{
    static const std::string folder = [] {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp ? tmp : "/tmp") + "/tiff-fuzz-XXXXXX";
        if (!mkdtemp(pattern.data()))
            std::abort();
        return pattern;
    }();
    return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string in = Folder() + "/in.tif";
    const std::string out = Folder() + "/out.tif";
    std::ofstream(in, std::ios::binary).write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    const int pages = qv::doc::GetTiffPageCount(in);
    if (pages == 0 || pages < DOCRENDER_ERR_SOURCE)
        std::abort();
    for (int merge = 0; merge < 2; ++merge) {
        const int r = merge ? qv::doc::TiffMergeCover(in, in, out) : qv::doc::TiffMerge(in, in, out);
        if (r != kTiffMergeOk && access(out.c_str(), F_OK) == 0)
            std::abort();
        unlink(out.c_str());
    }
    return 0;
}
