// The audio jitter buffer of one received member, driven by the input on the injected
// clock: packets of the codecs the table knows (plain or with packet FEC) in any order,
// reads by the player, time moving on, and the statistics and level read in between.
// Input: the output rate, then operations; a packet's payload is one chunk.

#include <cstdlib>
#include <vector>

#include "common/testing/FuzzInput.h"
#include "media/audio/AudioSource.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const DWORD kRates[] = {16000, 8000, 44100, 48000};
    static const BYTE kCodecs[] = {1, 9, 8, 6, 7};
    qv::fuzz::FuzzInput input(data, size);
    qv::ManualClock clock(1000);
    AudioSource source(&clock);
    WAVEFORMATEX format;
    format.nSamplesPerSec = kRates[input.U8() % 4];
    format.nAvgBytesPerSec = format.nSamplesPerSec * 2;
    source.SetOutputFormat(format);
    std::vector<short> out;
    for (int step = 0; step < 3000 && !input.Empty(); ++step) {
        switch (input.U8() % 8) {
        case 0:
        case 1:
        case 2: {
            const BYTE codec = input.U8();
            const BYTE fec = input.U8();
            ST_AUDIO_FRAME frame{};
            frame.codecId = codec < 5 ? kCodecs[codec] : codec;
            frame.fecFrames = fec % 9;
            frame.sequence = input.U16();
            auto payload = input.Chunk();
            frame.length = static_cast<DWORD>(payload.size());
            frame.data = payload.empty() ? nullptr : payload.data();
            source.Insert(&frame);
            break;
        }
        case 3:
        case 4: {
            const DWORD bytes = 2u * (1 + input.U16() % 4000);
            out.assign(bytes / 2, 0x5555);
            if (source.Read(out.data(), bytes) != bytes)
                std::abort();
            break;
        }
        case 5: clock.Advance(input.U16()); break;
        case 6: {
            BYTE stats[AudioSource::kReportBytes];
            source.GetStats(stats);
            (void)source.GetLevel();
            break;
        }
        case 7: {
            const BYTE what = input.U8();
            if (what == 0)
                source.Reset();
            else
                source.SetVolume(what);
            break;
        }
        }
    }
    return 0;
}
