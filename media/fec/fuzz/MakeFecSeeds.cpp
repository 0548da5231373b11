// Writes the seeds of the FEC fuzz targets: packets the encoder really sends (for the
// decoder), frame sets with and without losses (for the round trip), and playout
// sessions of the cache (steady, late, far-future and jumping timestamps).
// Usage: make_fec_seeds <media/fec/fuzz/corpus>

#include <string>
#include <vector>

#include "common/testing/FuzzInput.h"
#include "media/fec/FecEncoder.h"
#include "media/fec/tests/FecTestSupport.h"

namespace {

// Byte i is seed * 13 + i cut to 8 bits, so each frame of a seed has its own content.
Bytes Frame(int length, int seed)
{
    Bytes frame(static_cast<std::size_t>(length));
    for (int i = 0; i < length; ++i)
        frame[i] = static_cast<std::uint8_t>(seed * 13 + i);
    return frame;
}

// Every seed uses these eight lengths, from 5 bytes, which fits in one block, up to 2500, which
// must span several 512-byte blocks.
std::vector<int> Lengths()
{
    return {30, 700, 120, 2500, 5, 400, 1600, 90};
}

// The packets of the frames above, coded with k and m, each one chunk.
Bytes DecoderSeed(int k, int m, const std::vector<std::size_t>& lost)
{
    // The clock starts at 1000 and moves 40 ms per frame, so each frame gets its own timestamp.
    // Frames 0 and 4 are the key frames.
    qv::ManualClock clock(1000);
    CapturingSender sender;
    CFecEncoder encoder(&clock);
    encoder.SetSender(&sender);
    encoder.SetParams(k, m);
    const auto lengths = Lengths();
    for (std::size_t i = 0; i < lengths.size(); ++i) {
        clock.Advance(40);
        const Bytes frame = Frame(lengths[i], static_cast<int>(i));
        encoder.AddFrame(frame.data(), static_cast<int>(frame.size()), i % 4 == 0);
    }
    // Packets whose index in sender.packets is listed in lost are left out. The rest are written
    // in send order, one chunk each, which is how the decoder fuzzer reads its input.
    Bytes seed;
    for (std::size_t i = 0; i < sender.packets.size(); ++i)
        if (std::find(lost.begin(), lost.end(), i) == lost.end())
            qv::fuzz::PutChunk(seed, sender.packets[i]);
    return seed;
}

Bytes RoundTripSeed(int k, int m, const Bytes& mask)
{
    // The round-trip fuzzer reads k as 1 + byte % 32, so writing k - 1 gives back k for any k from
    // 1 to 32; the same holds for m.
    Bytes seed{static_cast<std::uint8_t>(k - 1), static_cast<std::uint8_t>(m - 1)};
    // The mask is written as a chunk even when empty. An empty mask makes the fuzzer demand every
    // frame back, in order.
    qv::fuzz::PutChunk(seed, mask);
    const auto lengths = Lengths();
    for (std::size_t i = 0; i < lengths.size(); ++i) {
        // Bit 0 of the leading byte marks a key frame, matching DecoderSeed's choice of frames 0
        // and 4.
        Bytes chunk{static_cast<std::uint8_t>(i % 4 == 0 ? 1 : 0)};
        const Bytes frame = Frame(lengths[i], static_cast<int>(i));
        chunk.insert(chunk.end(), frame.begin(), frame.end());
        qv::fuzz::PutChunk(seed, chunk);
    }
    return seed;
}

// Builds a script for the video cache fuzzer. Each call writes the opcode byte that fuzzer's
// switch maps to the action (0 put relative, 1 put at, 2 step, 4 jump, 5 look, 6 frame at the size
// limit), followed by its operands. The constructor writes the starting clock.
class CacheScript {
public:
    explicit CacheScript(std::uint32_t start) { U32(start); }
    // The fuzzer makes the frame 1 + length % 12000 bytes long. It reads ahead back as signed, so
    // a negative ahead stamps the frame before now.
    CacheScript& Put(std::int16_t ahead, std::uint16_t length)
    {
        m_bytes.push_back(0);
        U16(static_cast<std::uint16_t>(ahead));
        U16(length);
        return *this;
    }
    CacheScript& PutAt(std::uint32_t timestamp, std::uint16_t lengthLess1)
    {
        m_bytes.push_back(1);
        U32(timestamp);
        U16(lengthLess1);
        return *this;
    }
    CacheScript& Step(std::uint8_t ms)
    {
        m_bytes.push_back(2);
        m_bytes.push_back(ms);
        return *this;
    }
    CacheScript& Jump(std::uint32_t ms)
    {
        m_bytes.push_back(4);
        U32(ms);
        return *this;
    }
    // The fuzzer turns past into a frame of kMaxFrameSize - 1 + past % 3 bytes stamped now, and
    // takes at most three of these per run.
    CacheScript& Limit(std::uint8_t past)
    {
        m_bytes.push_back(6);
        m_bytes.push_back(past);
        return *this;
    }
    CacheScript& Look()
    {
        m_bytes.push_back(5);
        return *this;
    }
    const Bytes& bytes() const { return m_bytes; }

private:
    // Low byte first; U32 writes its low half first in the same way.
    void U16(std::uint16_t v)
    {
        m_bytes.push_back(static_cast<std::uint8_t>(v));
        m_bytes.push_back(static_cast<std::uint8_t>(v >> 8));
    }
    void U32(std::uint32_t v)
    {
        U16(static_cast<std::uint16_t>(v));
        U16(static_cast<std::uint16_t>(v >> 16));
    }
    Bytes m_bytes;
};

}  // namespace

int main(int argc, char** argv)
{
    // Exits with 2 unless the corpus root is the single argument.
    if (argc != 2)
        return 2;
    const std::filesystem::path root = argv[1];
    using qv::fuzz::WriteSeed;
    WriteSeed(root / "fec_decoder", "k4-m2", DecoderSeed(4, 2, {}));
    WriteSeed(root / "fec_decoder", "k4-m2-lost", DecoderSeed(4, 2, {1, 3}));
    WriteSeed(root / "fec_decoder", "k1-m1", DecoderSeed(1, 1, {}));
    WriteSeed(root / "fec_decoder", "k8-m4-lost", DecoderSeed(8, 4, {0, 2, 5}));
    WriteSeed(root / "fec_roundtrip", "k4-m2", RoundTripSeed(4, 2, {}));
    // Mask 0x12 has bits 1 and 4 set and repeats every 8 packets, so packets 1, 4, 9, 12, 17 and
    // so on are lost.
    WriteSeed(root / "fec_roundtrip", "k4-m2-lost", RoundTripSeed(4, 2, {0x12}));
    // Two mask bytes repeat every 16 packets: 0x41 loses packets 0 and 6, 0x08 loses packet 11,
    // then 16, 22, 27 and so on.
    WriteSeed(root / "fec_roundtrip", "k3-m1-lost", RoundTripSeed(3, 1, {0x41, 0x08}));
    WriteSeed(root / "fec_roundtrip", "k16-m8-lost", RoundTripSeed(16, 8, {0xA5}));

    CacheScript steady(100000);
    for (int i = 0; i < 30; ++i)
        steady.Put(0, 800).Step(20).Step(20).Look();
    WriteSeed(root / "video_cache", "steady", steady.bytes());
    CacheScript late(5000);
    for (int i = 0; i < 10; ++i)
        late.Put(-2000, 300).Put(30, 12000).Step(40).Look();
    WriteSeed(root / "video_cache", "late-and-large", late.bytes());
    CacheScript future(1000);
    future.Put(0, 500).Step(40).PutAt(0x7FFFFFF0u, 40).Step(40).Look().Put(40, 500).Step(40).Step(40).Look();
    for (int i = 0; i < 8; ++i)
        future.PutAt(0x7FFFFFF0u + 40u * static_cast<std::uint32_t>(i), 20).Step(40).Look();
    WriteSeed(root / "video_cache", "far-future", future.bytes());
    // The clock starts 4096 ms below 2^32, and twelve rounds of 1000 + 30 ms carry it across the
    // wrap.
    CacheScript jumps(0xFFFFF000u);
    for (int i = 0; i < 12; ++i)
        jumps.Put(10, 200).Jump(1000).Step(30).Look();
    // After a jump of half the 32-bit range, Limit(1) puts a frame of exactly kMaxFrameSize bytes.
    jumps.PutAt(0, 60000).Jump(0x80000000u).Step(10).Look().Limit(1).Step(40).Look();
    WriteSeed(root / "video_cache", "wrap-and-jumps", jumps.bytes());
    return 0;
}
