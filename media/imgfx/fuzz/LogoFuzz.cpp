// Fuzz target for the logo loader: the input is a BMP file as a user might pick it; it is
// loaded, converted into a YUY2 and an RGB 24 frame format and stamped.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "media/imgfx/LogoOverlay.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 1 << 20)
        return 0;
    static const std::string path = "/tmp/qv_logo_fuzz_" + std::to_string(::getpid()) + ".bmp";
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    for (const BITMAPINFOHEADER& format : {MakeFormat(96, 64, kFourCC_YUY2, 16), MakeFormat(96, 64, BI_RGB, 24)}) {
        CLogoOverlay logo;
        logo.SetFormat(format);
        if (logo.Load(path.c_str(), size % 6)) {
            std::vector<BYTE> frame(format.biSizeImage, 0x55);
            logo.Draw(frame.data(), static_cast<int>(frame.size()));
        }
    }
    std::remove(path.c_str());
    return 0;
}
