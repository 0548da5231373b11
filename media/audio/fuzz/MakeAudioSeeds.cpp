// Writes the seeds of the audio fuzz targets from the send-side processor: raw, AMR-WB
// and G.722.1 packets, and packets with FEC (for the jitter buffer), and the FEC symbols
// those packets carry, some lost (for the FEC decoder).
// Usage: make_audio_seeds <media/audio/fuzz/corpus>

#include <cmath>
#include <string>
#include <vector>

#include "common/testing/FuzzInput.h"
#include "media/audio/AudioProcesser.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

struct Packet {
    Bytes payload;
    DWORD sequence;
    DWORD codec;
    DWORD fecFrames;
};

std::vector<Packet> Encode(BYTE codec, int fecLevel, int frames)
{
    CAudioProcesser proc;
    proc.SetCodec(codec);
    if (fecLevel > 0)
        proc.SetFecLevel(static_cast<BYTE>(fecLevel));
    std::vector<Packet> packets;
    std::vector<short> pcm(320);
    Bytes buffer(4096);
    for (int f = 0; f < frames; ++f) {
        for (int i = 0; i < 320; ++i)
            pcm[i] = static_cast<short>(6000 * std::sin((f * 320 + i) * 0.07) * std::sin((f * 320 + i) * 0.003));
        ST_AUDIO_FRAME in{};
        in.kind = 1;
        in.codecId = 1;
        in.length = 640;
        in.data = reinterpret_cast<BYTE*>(pcm.data());
        ST_AUDIO_FRAME out{};
        out.length = static_cast<DWORD>(buffer.size());
        out.data = buffer.data();
        if (proc.Process(&in, &out) == 1 && out.length > 0)
            packets.push_back(
                {Bytes(buffer.begin(), buffer.begin() + out.length), out.sequence, out.codecId, out.fecFrames});
    }
    return packets;
}

// Jitter buffer operations: 16 kHz output, the packets in the given order, a read after
// every second packet and 20 ms of time per packet.
Bytes JitterSeed(const std::vector<Packet>& packets, const std::vector<std::size_t>& order, BYTE rateIndex = 0)
{
    Bytes seed{rateIndex};
    int n = 0;
    for (std::size_t i : order) {
        const Packet& p = packets[i];
        seed.push_back(0);
        seed.push_back(p.codec == 1 ? 0 : p.codec == 9 ? 1 : static_cast<std::uint8_t>(p.codec));
        seed.push_back(static_cast<std::uint8_t>(p.fecFrames));
        seed.push_back(static_cast<std::uint8_t>(p.sequence));
        seed.push_back(static_cast<std::uint8_t>(p.sequence >> 8));
        qv::fuzz::PutChunk(seed, p.payload);
        seed.insert(seed.end(), {5, 20, 0});
        if (++n % 2 == 0)
            seed.insert(seed.end(), {3, 0x3F, 0x01});  // 640 bytes
        if (n % 10 == 0)
            seed.push_back(6);
    }
    for (int i = 0; i < 6; ++i)
        seed.insert(seed.end(), {3, 0x3F, 0x01, 5, 20, 0});
    return seed;
}

std::vector<std::size_t> Order(std::size_t n, bool shuffle, std::size_t skip = 0)
{
    std::vector<std::size_t> order;
    for (std::size_t i = 0; i < n; ++i)
        if (skip == 0 || i % skip != 1)
            order.push_back(i);
    if (shuffle)
        for (std::size_t i = 2; i + 1 < order.size(); i += 3)
            std::swap(order[i], order[i + 1]);
    return order;
}

// The FEC decoder's input: k, m and symbol size of the packets' code, then their symbols
// (data first is how they travel: the parity rides behind the next block's data).
Bytes FecSeed(const std::vector<Packet>& packets, std::size_t lostEvery)
{
    if (packets.empty())
        return {};
    const Bytes& first = packets.front().payload;
    const DWORD v = first[0] | (first[1] << 8) | (first[2] << 16) | (static_cast<DWORD>(first[3]) << 24);
    const int m = static_cast<int>((v >> 22) & 0x1F) + 1;
    const int k = static_cast<int>((v >> 27) & 0x1F) + 1;
    // A packet holds its data symbol and maybe parity of the previous block, all of one
    // length: the shortest packet is a single symbol.
    std::size_t symbolLength = first.size();
    for (const auto& p : packets)
        symbolLength = std::min(symbolLength, p.payload.size());
    Bytes seed{static_cast<std::uint8_t>(k - 1), static_cast<std::uint8_t>(m - 1),
               static_cast<std::uint8_t>((symbolLength - 4) & 0xFF),
               static_cast<std::uint8_t>((symbolLength - 4) >> 8)};
    std::size_t n = 0;
    for (const auto& p : packets) {
        for (std::size_t at = 0; at + symbolLength <= p.payload.size(); at += symbolLength) {
            if (lostEvery > 0 && ++n % lostEvery == 0)
                continue;
            seed.push_back(2);
            seed.insert(seed.end(), p.payload.begin() + static_cast<long>(at),
                        p.payload.begin() + static_cast<long>(at + symbolLength));
        }
    }
    return seed;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
        return 2;
    const std::filesystem::path root = argv[1];
    using qv::fuzz::WriteSeed;
    const auto raw = Encode(1, 0, 12);
    WriteSeed(root / "audio_jitter", "raw-in-order", JitterSeed(raw, Order(raw.size(), false)));
    WriteSeed(root / "audio_jitter", "raw-reordered-lost-48k", JitterSeed(raw, Order(raw.size(), true, 5), 3));
    const auto amr = Encode(9, 0, 12);
    WriteSeed(root / "audio_jitter", "amrwb-reordered", JitterSeed(amr, Order(amr.size(), true)));
    // G.722.1 conceals what is lost, also through the rate converter (48 kHz output).
    const auto g7221 = Encode(6, 0, 24);
    WriteSeed(root / "audio_jitter", "g7221-lost", JitterSeed(g7221, Order(g7221.size(), true, 4)));
    WriteSeed(root / "audio_jitter", "g7221-lost-48k", JitterSeed(g7221, Order(g7221.size(), false, 3), 3));
    for (int level : {1, 3}) {
        const auto fec = Encode(9, level, 40);
        const std::string name = "amrwb-fec" + std::to_string(level);
        WriteSeed(root / "audio_jitter", name, JitterSeed(fec, Order(fec.size(), false)));
        WriteSeed(root / "audio_jitter", name + "-lost", JitterSeed(fec, Order(fec.size(), true, 4), 1));
        WriteSeed(root / "audio_fec", name, FecSeed(fec, 0));
        WriteSeed(root / "audio_fec", name + "-lost", FecSeed(fec, 3));
    }
    return 0;
}
