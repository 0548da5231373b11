// Writes the seeds of the media packets' fuzz target from the packet writers: keep-alive,
// audio, audio report, and video frames (short and long headers) cut into packets.
// Usage: make_packet_seeds <media/packets/fuzz/corpus>

#include <string>
#include <vector>

#include "common/testing/FuzzInput.h"
#include "media/packets/MediaPacket.h"
#include "media/packets/VideoFragmenter.h"
#include "media/packets/VideoFrameHeader.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes Start(WORD ownId)
{
    return Bytes{static_cast<std::uint8_t>(ownId & 0xFF), static_cast<std::uint8_t>(ownId >> 8)};
}

// A frame of `length` bytes whose header has the given size code, cut into packets.
Bytes VideoSeed(int length, BYTE sizeCode, bool key)
{
    std::vector<BYTE> buffer(6 + length);
    BYTE* frame = buffer.data() + 6;
    VideoFrameHeader header;
    header.keyFrame = key;
    header.codecType = 1;
    header.sizeCode = sizeCode;
    header.width = 800;
    header.height = 592;
    const int h = header.Write(frame);
    for (int i = h; i < length; ++i)
        frame[i] = static_cast<BYTE>(i * 7);
    Bytes seed = Start(0x0104);
    CVideoFragmenter fragmenter;
    fragmenter.SendFrame(frame, length, 0x0108,
                         [&](const BYTE* packet, int n) { qv::fuzz::PutChunk(seed, Bytes(packet, packet + n)); });
    return seed;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
        return 2;
    const auto dir = std::filesystem::path(argv[1]) / "video_packets";
    using qv::fuzz::WriteSeed;
    WriteSeed(dir, "video-small-key", VideoSeed(200, 2, true));
    WriteSeed(dir, "video-three-packets", VideoSeed(3000, 7, false));

    BYTE active[MD_ACTIVE_SIZE];
    BuildActivePacket(active, 0x0104);
    Bytes seed = Start(0x0104);
    qv::fuzz::PutChunk(seed, Bytes(active, active + sizeof(active)));
    BYTE audio[MD_AUDIO_HEADER_SIZE + 40];
    BuildAudioHeader(audio, 0x0204, 9, 3, 77);
    for (int i = MD_AUDIO_HEADER_SIZE; i < static_cast<int>(sizeof(audio)); ++i)
        audio[i] = static_cast<BYTE>(i);
    qv::fuzz::PutChunk(seed, Bytes(audio, audio + sizeof(audio)));
    BYTE stats[MD_AUDIO_STATS_SIZE] = {1, 2, 3, 4};
    BYTE report[MD_AUDIO_REPORT_SIZE];
    BuildAudioReport(report, 0x0104, 0x0204, stats);
    qv::fuzz::PutChunk(seed, Bytes(report, report + sizeof(report)));
    WriteSeed(dir, "active-audio-report", seed);
    return 0;
}
