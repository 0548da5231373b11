/*
 * Helpers for the FEC tests: they split sent packets into a list of symbols, rebuild the packets
 * with chosen symbols removed, decode a list of packets into frames, and predict which frames must
 * survive a loss pattern. Symbols are named by their index in the list SplitSymbols returns.
 * DropSymbols, DeliveredData and ExpectedFrames all rely on that list keeping sending order and
 * packet order.
 */
#include "FecTestSupport.h"

#include <cstring>

#include "media/fec/FecPacket.h"
#include "media/fec/FecSymbolHeader.h"

Bytes RandomFrame(std::mt19937& rng, int length)
{
    Bytes frame(length);
    // Each byte takes the low 8 bits of one draw, so a given seed always yields the same frame.
    for (BYTE& b : frame)
        b = static_cast<BYTE>(rng());
    return frame;
}

std::vector<SentSymbol> SplitSymbols(const std::vector<Bytes>& packets)
{
    std::vector<SentSymbol> symbols;
    for (size_t p = 0; p < packets.size(); ++p) {
        FecVideoPacket parsed;
        // A packet that does not parse adds no symbols, so DropSymbols will later leave it out.
        if (!ParseFecPacket(packets[p].data(), static_cast<int>(packets[p].size()), &parsed))
            continue;
        for (int i = 0; i < parsed.symbolCount; ++i) {
            const BYTE* s = parsed.symbols + i * FEC_SYMBOL_SIZE;
            FecSymbolHeader header;
            header.Read(s);
            symbols.push_back({p, header.group, header.index, header.k, header.m, Bytes(s, s + FEC_SYMBOL_SIZE)});
        }
    }
    return symbols;
}

std::vector<Bytes> DropSymbols(const std::vector<Bytes>& packets, const std::vector<SentSymbol>& symbols,
                               const std::set<size_t>& dropped)
{
    std::vector<Bytes> out;
    size_t s = 0;
    for (size_t p = 0; p < packets.size(); ++p) {
        Bytes packet(packets[p].begin(), packets[p].begin() + FEC_PACKET_HEADER_SIZE);
        // s only moves forward, so this relies on the symbols being grouped by packet in ascending
        // packet order, as SplitSymbols builds them.
        for (; s < symbols.size() && symbols[s].packet == p; ++s)
            if (!dropped.count(s))
                packet.insert(packet.end(), symbols[s].bytes.begin(), symbols[s].bytes.end());
        // The copied header carries no symbol count, since the parser takes the count from the
        // length, so a packet with fewer symbols still parses. A packet left with none is dropped
        // as lost.
        if (packet.size() > FEC_PACKET_HEADER_SIZE)
            out.push_back(std::move(packet));
    }
    return out;
}

std::vector<Bytes> DecodeAll(const std::vector<Bytes>& packets)
{
    CFecDecoder decoder;
    std::vector<Bytes> frames;
    auto drain = [&] {
        const BYTE* frame = nullptr;
        int length = 0;
        DWORD timestamp = 0;
        while (decoder.GetFrame(&frame, &length, &timestamp))
            frames.emplace_back(frame, frame + length);
    };
    for (const Bytes& p : packets) {
        decoder.OnRecvFecData(p.data(), static_cast<int>(p.size()));
        // Draining after each packet keeps the frames in the order the decoder gave them out, and
        // the final flush releases whatever it still held back.
        drain();
    }
    decoder.Flush();
    drain();
    return frames;
}

std::set<size_t> DeliveredData(const std::vector<SentSymbol>& symbols, const std::set<size_t>& dropped)
{
    std::map<WORD, int> arrived;  // per group
    std::map<WORD, int> k;
    for (size_t i = 0; i < symbols.size(); ++i) {
        // Any symbol of a group gives that group's k. The arrived count includes data and parity
        // alike.
        k[symbols[i].group] = symbols[i].k;
        if (!dropped.count(i))
            ++arrived[symbols[i].group];
    }
    std::set<size_t> delivered;
    for (size_t i = 0; i < symbols.size(); ++i) {
        const SentSymbol& s = symbols[i];
        if (s.index >= s.k)
            continue;
        // A data symbol counts as delivered if it arrived, or if its group kept at least k symbols
        // and can be rebuilt. For example, with k 12, m 3 and 3 of 15 lost, 12 arrived, so all 12
        // data symbols count.
        if (!dropped.count(i) || arrived[s.group] >= k[s.group])
            delivered.insert(i);
    }
    return delivered;
}

std::vector<Bytes> ExpectedFrames(const std::vector<Bytes>& frames, const std::vector<SentSymbol>& symbols,
                                  const std::set<size_t>& deliveredData)
{
    std::vector<bool> whole(frames.size(), true);
    int frame = -1;
    for (size_t i = 0; i < symbols.size(); ++i) {
        const SentSymbol& s = symbols[i];
        if (s.index >= s.k)
            continue;
        // The block starts after the 4-byte symbol header.
        const BYTE* block = s.bytes.data() + 4;
        FecBlockLayout layout;
        if (!ReadFecBlockLayout(block, FEC_BLOCK_SIZE, &layout))
            continue;
        for (int p = 0; p < layout.pieceCount; ++p) {
            FecPieceHeader piece;
            piece.Read(block + layout.pieceOffset[p], layout.pieceLength[p]);
            // Piece 0 starts the next frame. frame begins at -1, so pieces that come before the
            // first piece 0 belong to no frame and are skipped by the range check.
            if (piece.pieceNumber == 0)
                ++frame;
            // A frame is lost if any one of its pieces lies in a block that was not delivered.
            if (frame >= 0 && frame < static_cast<int>(frames.size()) && !deliveredData.count(i))
                whole[frame] = false;
        }
    }
    std::vector<Bytes> expected;
    for (size_t f = 0; f < frames.size(); ++f)
        if (whole[f])
            expected.push_back(frames[f]);
    return expected;
}
