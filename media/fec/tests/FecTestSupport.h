#pragma once
// Shared pieces of the FEC tests: a sender that keeps every packet, random frames, and
// a loss model that works on single symbols.

#include <functional>
#include <map>
#include <random>
#include <set>
#include <vector>

#include "media/fec/FecDecoder.h"
#include "media/fec/FecEncoder.h"
#include "media/packets/MediaSender.h"

using Bytes = std::vector<BYTE>;

class CapturingSender : public IMediaSender {
public:
    BOOL SendPacket(const BYTE* packet, int length) override
    {
        packets.emplace_back(packet, packet + length);
        return TRUE;
    }
    BOOL SendPauseRecvVideo(WORD, BOOL) override { return TRUE; }
    BOOL SendChangeVideoSize(WORD, int, int) override { return TRUE; }
    std::vector<Bytes> packets;
};

// Frames with 6 spare bytes in front (what the encoder side guarantees) kept apart.
Bytes RandomFrame(std::mt19937& rng, int length);

struct SentSymbol {
    size_t packet;
    WORD group;
    int index;
    int k;
    int m;
    Bytes bytes;  // header and payload
};

// Every symbol of the packets, in sending order.
std::vector<SentSymbol> SplitSymbols(const std::vector<Bytes>& packets);

// Rebuilds the packets without the dropped symbols (a packet left with none is lost).
std::vector<Bytes> DropSymbols(const std::vector<Bytes>& packets, const std::vector<SentSymbol>& symbols,
                               const std::set<size_t>& dropped);

// Feeds packets to a decoder, then flushes it; returns the frames in the order they came.
std::vector<Bytes> DecodeAll(const std::vector<Bytes>& packets);

// The frames, in stream order, that must come out when the given data blocks reach the
// receiver: those whose every piece lies in a delivered block. Blocks are named by the
// index of their symbol in `symbols`.
std::vector<Bytes> ExpectedFrames(const std::vector<Bytes>& frames, const std::vector<SentSymbol>& symbols,
                                  const std::set<size_t>& deliveredData);

// The data symbols that reach the receiver after losses: all of a group that keeps k of
// its symbols, else just the ones that arrived.
std::set<size_t> DeliveredData(const std::vector<SentSymbol>& symbols, const std::set<size_t>& dropped);
