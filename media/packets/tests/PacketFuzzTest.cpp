#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "media/packets/MediaPacket.h"
#include "media/packets/VideoFragmenter.h"
#include "media/packets/VideoFrameHeader.h"
#include "media/packets/VideoReassembler.h"

namespace {

// Every reader on one packet; the sanitizers catch any read past its end.
void ReadEverything(CVideoReassembler& reassembler, const BYTE* p, int n)
{
    WORD id = 0;
    MdAudioPacket audio;
    MdAudioReport report;
    MdVideoPacket video;
    VideoFrameHeader header;
    ParseActivePacket(p, n, &id);
    ParseAudioPacket(p, n, &audio);
    ParseAudioReport(p, n, n > 2 ? static_cast<WORD>(p[1] | (p[2] << 8)) : 0, &report);
    if (ParseVideoPacket(p, n, &video))
        header.Read(video.data, video.dataLength);
    const BYTE* frame = nullptr;
    int length = 0;
    if (reassembler.AddPacket(p, n, &frame, &length)) {
        ASSERT_GT(length, 0);
        ASSERT_LE(length, CVideoReassembler::kFrameBufferSize);
        volatile BYTE last = frame[length - 1];
        (void)last;
    }
}

}  // namespace

TEST(PacketFuzz, RandomAndTruncatedPacketsNeverCrash)
{
    std::mt19937 rng(1234);
    CVideoReassembler reassembler;
    CVideoFragmenter fragmenter;
    for (int round = 0; round < 3000; ++round) {
        // Random bytes with a plausible type byte most of the time.
        std::vector<BYTE> packet(rng() % 1600);
        for (BYTE& b : packet)
            b = static_cast<BYTE>(rng());
        if (!packet.empty() && rng() % 4 != 0)
            packet[0] = static_cast<BYTE>(1 + rng() % 5);
        ReadEverything(reassembler, packet.data(), static_cast<int>(packet.size()));

        // Real fragments cut short at a random point, each in its own exact-size buffer.
        std::vector<BYTE> frame(6 + 1 + rng() % 5000);
        for (BYTE& b : frame)
            b = static_cast<BYTE>(rng());
        fragmenter.SendFrame(frame.data() + 6, static_cast<int>(frame.size()) - 6, 1, [&](const BYTE* p, int n) {
            const int cut = static_cast<int>(rng() % (n + 1));
            std::vector<BYTE> truncated(p, p + cut);
            ReadEverything(reassembler, truncated.data(), cut);
        });
    }
}
