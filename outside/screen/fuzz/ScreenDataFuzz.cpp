// Screen records as the player feeds them: each input is a run of records, a u16 id and
// a u16-length chunk each. The decoder must drop what is malformed and never read or
// write outside its buffers.

#include <cstddef>
#include <cstdint>

#include "common/testing/FuzzInput.h"
#include "outside/screen/ScreenDecoder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    qv::fuzz::FuzzInput in(data, size);
    CScreenDecoder decoder;
    while (!in.Empty()) {
        const std::uint16_t id = in.U16();
        const std::vector<std::uint8_t> record = in.Chunk();
        const bool changed = decoder.PlayData(id, record.data(), static_cast<std::uint16_t>(record.size()));
        const ScreenImage& picture = decoder.Picture();
        if (changed && picture.bgrx.size() != picture.Stride() * static_cast<std::size_t>(picture.height))
            __builtin_trap();
    }
    return 0;
}
