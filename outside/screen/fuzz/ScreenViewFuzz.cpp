// Screen records as a live view gets them from the screen server: each input is a run of
// records, a u16 id and a u16-length chunk each, 1 ms apart (a size change costs a
// picture's worth of memory: at most about one a second goes through). What passes the
// size gate goes to the decoder; the picture must never exceed the live bounds, and its
// size must change no more often than the gate allows.

#include <cstddef>
#include <cstdint>

#include "common/testing/FuzzInput.h"
#include "outside/screen/ScreenDecoder.h"
#include "outside/screen/ScreenSizeGate.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    constexpr std::uint32_t kStepMs = 1;
    qv::fuzz::FuzzInput in(data, size);
    CScreenDecoder decoder;
    CScreenSizeGate gate;
    std::uint32_t now = 0;
    int changes = 0;
    while (!in.Empty()) {
        const std::uint16_t id = in.U16();
        const std::vector<std::uint8_t> record = in.Chunk();
        now += kStepMs;
        const ScreenImage& picture = decoder.Picture();
        const int width = picture.width, height = picture.height;
        gate.WantsKeyPicture(now);
        if (!gate.Admit(id, record.data(), record.size(), width, height, now))
            continue;
        decoder.PlayData(id, record.data(), static_cast<std::uint16_t>(record.size()));
        if (picture.width > CScreenSizeGate::kMaxLiveWidth || picture.height > CScreenSizeGate::kMaxLiveHeight)
            __builtin_trap();
        if (picture.width != width || picture.height != height)
            ++changes;
        if (changes > CScreenSizeGate::kBurst + static_cast<int>(now / CScreenSizeGate::kRefillMs))
            __builtin_trap();
    }
    return 0;
}
