// The printer settings block as a driver or a damaged file may hold it: the input is the
// whole block, every getter reads it, and a setter writes it back within its size.

#include <stdlib.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/Paths.h"
#include "printprefs/Rasterprefs.h"
#include "printprefs/VirtualPrinter.h"

namespace {

void UsePrivateFolders()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp ? tmp : "/tmp") + "/printprefs-fuzz-XXXXXX";
    if (!mkdtemp(pattern.data()))
        std::abort();
    setenv("XDG_CONFIG_HOME", pattern.c_str(), 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    UsePrivateFolders();
    const long at = qv::printer::FindPrivateBlock(data, size);
    if (at >= 0 && static_cast<std::size_t>(at) + qv::printer::kBlockSize > size)
        std::abort();
    if (!qv::printer::Store("fuzz", std::string(reinterpret_cast<const char*>(data), size)))
        std::abort();
    CRasterprefs prefs("fuzz");
    (void)prefs.GetPrinterDither();
    (void)prefs.GetResolution();
    (void)prefs.GetColorDepth();
    (void)prefs.GetCompressionMethod();
    (void)prefs.GetPageWidth();
    (void)prefs.GetImageFilePath();
    (void)prefs.GetImageFileName();
    (void)prefs.GetNotifyAppPath();
    prefs.SetColorDepth(CD_1BIT);
    prefs.SetImageFileName("page");
    prefs.SetPageWidth(2100);
    std::string after;
    if (qv::ReadFileBytes(qv::printer::SettingsPath("fuzz"), after) && after.size() != size)
        std::abort();
    return 0;
}
