// The receiving side of the audio packet FEC: a decoder of the k, m and symbol size the
// input names takes the symbols (with their headers) that follow. Before each symbol a
// control byte says whether it has the decoder's own length (bit 0 clear) or is a chunk
// of any length, and whether the groups ready are read out afterwards (bit 1).

#include <cstdlib>
#include <vector>

#include "common/testing/FuzzInput.h"
#include "media/audio/AudioFecDecoder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    qv::fuzz::FuzzInput input(data, size);
    const int k = 1 + input.U8() % 32;
    const int m = 1 + input.U8() % 32;
    const int symbolSize = input.U16() % 600;
    CAudioFecDecoder decoder(k, m, symbolSize);
    if (!decoder.Valid())
        return 0;
    std::vector<BYTE> group(static_cast<std::size_t>(symbolSize));
    while (!input.Empty()) {
        const BYTE control = input.U8();
        const auto symbol = control & 1 ? input.Chunk() : input.Take(static_cast<std::size_t>(decoder.SymbolLength()));
        decoder.AddSymbol(symbol.empty() ? nullptr : symbol.data(), static_cast<int>(symbol.size()));
        if (decoder.ReadyCount() > CAudioFecDecoder::kMaxReady)
            std::abort();
        if (control & 2) {
            DWORD number = 0;
            while (decoder.GetGroup(group.data(), &number)) {
            }
        }
    }
    return 0;
}
