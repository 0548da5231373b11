// Received media packets: every chunk of the input is one UDP datagram, read as each kind
// of packet, and the plain video packets are put back into frames whose headers are read.
// A frame that comes out must survive being cut again and put back together unchanged.

#include <cstdlib>
#include <cstring>
#include <vector>

#include "common/testing/FuzzInput.h"
#include "media/packets/MediaPacket.h"
#include "media/packets/VideoFragmenter.h"
#include "media/packets/VideoFrameHeader.h"
#include "media/packets/VideoReassembler.h"

namespace {

// Aborting makes the fuzzer record the input as a crash.
void Expect(bool condition)
{
    if (!condition)
        std::abort();
}

// True when the n bytes at p lie wholly inside the chunk's own storage.
bool Inside(const BYTE* p, int n, const std::vector<std::uint8_t>& packet)
{
    return n >= 0 && p >= packet.data() && p + n <= packet.data() + packet.size();
}

// Cuts the frame again, feeds the packets to a fresh reassembler and expects exactly one identical
// frame back.
void RoundTrip(const BYTE* frame, int length)
{
    // The 6 spare bytes in front give the fragmenter room for each packet's header.
    std::vector<BYTE> copy(MD_VIDEO_HEADER_SIZE + static_cast<std::size_t>(length));
    std::memcpy(copy.data() + MD_VIDEO_HEADER_SIZE, frame, length);
    CVideoFragmenter fragmenter;
    CVideoReassembler again;
    int outputs = 0;
    fragmenter.SendFrame(copy.data() + MD_VIDEO_HEADER_SIZE, length, 0x0104, [&](const BYTE* packet, int n) {
        Expect(n <= MD_VIDEO_PACKET_SIZE);
        // The packet is valid only during the sink call, so the reassembler gets its own copy.
        std::vector<BYTE> datagram(packet, packet + n);
        const BYTE* out = nullptr;
        int outLength = 0;
        if (again.AddPacket(datagram.data(), n, &out, &outLength)) {
            ++outputs;
            Expect(outLength == length && std::memcmp(out, frame, length) == 0);
        }
    });
    // Expects a single delivery, so a frame of up to 128000 bytes must never be dropped or
    // duplicated on its way back.
    Expect(outputs == 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    qv::fuzz::FuzzInput input(data, size);
    // The first two input bytes choose the member id that audio reports must name.
    const WORD ownId = input.U16();
    CVideoReassembler reassembler;
    while (!input.Empty()) {
        const auto packet = input.Chunk();
        // An empty chunk is passed as null with length 0, which every reader must reject.
        const BYTE* p = packet.empty() ? nullptr : packet.data();
        const int n = static_cast<int>(packet.size());
        (void)MdPacketType(p, n);
        WORD id = 0;
        (void)ParseActivePacket(p, n, &id);
        MdAudioPacket audio;
        if (ParseAudioPacket(p, n, &audio))
            Expect(audio.payloadLength == 0 || Inside(audio.payload, audio.payloadLength, packet));
        MdAudioReport report;
        if (ParseAudioReport(p, n, ownId, &report))
            Expect(report.wMediaID == ownId && Inside(report.stats, MD_AUDIO_STATS_SIZE, packet));
        MdVideoPacket video;
        if (ParseVideoPacket(p, n, &video))
            Expect(video.dataLength == 0 || Inside(video.data, video.dataLength, packet));
        const BYTE* frame = nullptr;
        int frameLength = 0;
        // Every chunk also goes to one shared reassembler, so frames can span chunks.
        if (!reassembler.AddPacket(p, n, &frame, &frameLength))
            continue;
        Expect(frameLength > 0 && frameLength <= CVideoReassembler::kFrameBufferSize);
        // An exact-size copy, so any read past the frame's end falls outside the allocation.
        std::vector<BYTE> copy(frame, frame + frameLength);
        VideoFrameHeader header;
        if (header.Read(copy.data(), frameLength)) {
            Expect(header.Size() <= frameLength);
            BYTE written[VideoFrameHeader::kLongSize];
            // Read masks the size code to 3 bits, so Write must produce exactly the length Size
            // reports.
            Expect(header.Write(written) == header.Size());
        }
        RoundTrip(copy.data(), frameLength);
    }
    return 0;
}
