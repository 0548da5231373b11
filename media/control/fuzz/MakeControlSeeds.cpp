// Writes the seeds of the video receiver's fuzz target from packets the local stream's
// writers really send: a plain frame cut into packets, FEC-coded frames, and a stream
// that switches between the two.
// Usage: make_control_seeds <media/control/fuzz/corpus>

#include <string>
#include <vector>

#include "common/testing/FuzzInput.h"
#include "media/fec/FecEncoder.h"
#include "media/fec/tests/FecTestSupport.h"
#include "media/packets/VideoFragmenter.h"
#include "media/packets/VideoFrameHeader.h"

namespace {

// An encoded frame of the given length behind its frame header, with room in front.
Bytes Frame(int length, bool key, BYTE index)
{
    Bytes storage(6 + static_cast<std::size_t>(length));
    VideoFrameHeader header;
    header.keyFrame = key;
    header.frameIndex = key ? 0 : index;
    header.codecType = 1;
    header.sizeCode = VideoFrameHeader::CodeOfSize(320, 240);
    const int n = header.Write(storage.data() + 6);
    for (int i = 6 + n; i < static_cast<int>(storage.size()); ++i)
        storage[i] = static_cast<std::uint8_t>(i * 31);
    return storage;
}

std::vector<Bytes> Plain(const std::vector<int>& lengths)
{
    CapturingSender out;
    CVideoFragmenter fragmenter;
    for (std::size_t i = 0; i < lengths.size(); ++i) {
        Bytes frame = Frame(lengths[i], i == 0, static_cast<BYTE>(i));
        fragmenter.SendFrame(frame.data() + 6, lengths[i], 0x104, [&](const BYTE* p, int n) { out.SendPacket(p, n); });
    }
    return out.packets;
}

std::vector<Bytes> Fec(const std::vector<int>& lengths, int k, int m)
{
    CapturingSender out;
    CFecEncoder encoder;
    encoder.SetSender(&out);
    encoder.SetMediaID(0x104);
    encoder.SetParams(k, m);
    for (std::size_t i = 0; i < lengths.size(); ++i) {
        Bytes frame = Frame(lengths[i], i == 0, static_cast<BYTE>(i));
        encoder.AddFrame(frame.data() + 6, lengths[i], i == 0);
    }
    return out.packets;
}

Bytes Seed(const std::vector<std::vector<Bytes>>& runs)
{
    Bytes seed;
    for (const auto& run : runs)
        for (const Bytes& p : run)
            qv::fuzz::PutChunk(seed, p);
    return seed;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return 2;
    const std::string folder = std::string(argv[1]) + "/video_remote";
    qv::fuzz::WriteSeed(folder, "plain", Seed({Plain({3000, 200, 40})}));
    qv::fuzz::WriteSeed(folder, "fec", Seed({Fec({1800, 300, 60, 500}, 8, 2)}));
    qv::fuzz::WriteSeed(folder, "switching",
                        Seed({Plain({900}), Fec({700, 100}, 12, 3), Plain({1500}), Fec({400}, 12, 6)}));
    qv::fuzz::WriteSeed(folder, "short", Seed({{Bytes{3, 4, 1, 0, 0}, Bytes{3, 4, 1, 1, 0, 0}, Bytes{}}}));
    return 0;
}
