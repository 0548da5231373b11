// WAV files given as the capture device's input.
#include <cstddef>
#include <cstdint>

#include "media/sound/WavFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    WavData wav;
    std::string error;
    ParseWav(data, size, wav, error);
    return 0;
}
