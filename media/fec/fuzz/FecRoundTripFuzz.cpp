// FEC video end to end: the input's frames are encoded with the k and m it names, the
// packets its loss mask marks are lost, and the rest is decoded. Whatever comes out must
// be a subsequence of what went in, each frame whole and with its own timestamp; with
// nothing lost, it must be the frames sent, in order and without a gap (only the frames
// of the block still open at the end stay behind).
// Input: k, m, a chunk holding the loss mask (bit i set: packet i lost), then frames as
// chunks whose first byte says key frame (bit 0).

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "common/testing/FuzzInput.h"
#include "media/fec/FecDecoder.h"
#include "media/fec/FecEncoder.h"
#include "media/fec/tests/FecTestSupport.h"

namespace {

struct Frame {
    std::vector<BYTE> bytes;
    DWORD timestamp;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    qv::fuzz::FuzzInput input(data, size);
    const int k = 1 + input.U8() % 32;
    const int m = 1 + input.U8() % 32;
    const auto lossMask = input.Chunk();

    qv::ManualClock clock(1000);
    CapturingSender sender;
    CFecEncoder encoder(&clock);
    encoder.SetSender(&sender);
    if (!encoder.SetParams(k, m))
        std::abort();
    std::vector<Frame> sent;
    while (!input.Empty() && sent.size() < 200) {
        const auto chunk = input.Chunk();
        if (chunk.size() < 2)
            continue;
        clock.Advance(40);
        Frame frame{std::vector<BYTE>(chunk.begin() + 1, chunk.end()), clock.TickMs()};
        encoder.AddFrame(frame.bytes.data(), static_cast<int>(frame.bytes.size()), chunk[0] & 1);
        sent.push_back(std::move(frame));
    }

    CFecDecoder decoder;
    decoder.InitFecDec();
    const bool lossless = std::all_of(lossMask.begin(), lossMask.end(), [](BYTE b) { return b == 0; });
    std::size_t next = 0;  // frames before this one can no longer match
    auto drain = [&] {
        const BYTE* frame = nullptr;
        int length = 0;
        DWORD timestamp = 0;
        while (decoder.GetFrame(&frame, &length, &timestamp)) {
            while (next < sent.size() &&
                   !(sent[next].timestamp == timestamp && sent[next].bytes.size() == static_cast<std::size_t>(length) &&
                     std::equal(sent[next].bytes.begin(), sent[next].bytes.end(), frame))) {
                if (lossless)
                    std::abort();  // a frame went missing though every packet arrived
                ++next;
            }
            if (next == sent.size())
                std::abort();  // a frame that was not sent, or out of order
            ++next;
        }
    };
    for (std::size_t i = 0; i < sender.packets.size(); ++i) {
        const bool lost = !lossMask.empty() && (lossMask[(i / 8) % lossMask.size()] >> (i % 8)) & 1;
        if (lost)
            continue;
        decoder.OnRecvFecData(sender.packets[i].data(), static_cast<int>(sender.packets[i].size()));
        drain();
    }
    decoder.Flush();
    drain();
    return 0;
}
