// FEC video end to end: the input's frames are encoded with the k and m it names, the
// packets its loss mask marks are lost, and the rest is decoded. Whatever comes out must
// be a subsequence of what went in, each frame whole and with its own timestamp.
// Input: k, m, a chunk holding the loss mask (bit i set: packet i lost), then frames as
// chunks whose first byte says key frame (bit 0).

#include <cstdlib>
#include <vector>

#include "common/testing/FuzzInput.h"
#include "media/fec/FecDecoder.h"
#include "media/fec/FecEncoder.h"
#include "media/packets/MediaSender.h"

namespace {

struct Frame {
    std::vector<BYTE> bytes;
    DWORD timestamp;
};

class KeepingSender final : public IMediaSender {
public:
    BOOL SendPacket(const BYTE* packet, int length) override
    {
        packets.emplace_back(packet, packet + length);
        return TRUE;
    }
    BOOL SendPauseRecvVideo(WORD, BOOL) override { return TRUE; }
    BOOL SendChangeVideoSize(WORD, int, int) override { return TRUE; }
    std::vector<std::vector<BYTE>> packets;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    qv::fuzz::FuzzInput input(data, size);
    const int k = 1 + input.U8() % 32;
    const int m = 1 + input.U8() % 32;
    const auto lossMask = input.Chunk();

    qv::ManualClock clock(1000);
    KeepingSender sender;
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
    std::size_t next = 0;  // frames before this one can no longer match
    auto drain = [&] {
        const BYTE* frame = nullptr;
        int length = 0;
        DWORD timestamp = 0;
        while (decoder.GetFrame(&frame, &length, &timestamp)) {
            while (next < sent.size() &&
                   !(sent[next].timestamp == timestamp && sent[next].bytes.size() == static_cast<std::size_t>(length) &&
                     std::equal(sent[next].bytes.begin(), sent[next].bytes.end(), frame)))
                ++next;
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
