#pragma once
// Receiving side of the audio packet FEC: data symbols ("groups" of codec frames) come
// out in order, rebuilt from parity when enough of their code block arrived, and numbered
// (code block number * k + index) so the jitter buffer can count what stayed lost.
// A code block's parity travels with the first data symbol of the next block, so a
// block is given up (losses skipped) once data of a later block arrives.

#include <deque>
#include <vector>

#include "media/fec/ReedSolomon.h"
#include "platform/WinTypes.h"

class CAudioFecDecoder {
public:
    static constexpr int kMaxOpenBlocks = 8;
    static constexpr int kMaxReady = 256;

    // k, m in 1..32; symbolSize (bytes after the header) in 1..512. Valid() tells.
    CAudioFecDecoder(int k, int m, int symbolSize);

    bool Valid() const { return m_code.Valid() && m_symbolSize > 0; }
    int K() const { return m_k; }
    int M() const { return m_m; }
    int SymbolLength() const { return 4 + m_symbolSize; }

    // One symbol with its 4-byte header; false when malformed or of another code.
    bool AddSymbol(const BYTE* symbol, int length);
    int ReadyCount() const { return static_cast<int>(m_ready.size()); }
    // Copies the next group (symbolSize bytes) and its number; false when none is ready.
    bool GetGroup(BYTE* out, DWORD* number);

private:
    struct Block {
        WORD number = 0;
        int received = 0;
        int next = 0;  // next data index to give out
        bool present[CReedSolomon::kMaxData + CReedSolomon::kMaxParity] = {};
        std::vector<BYTE> symbols;
    };

    Block& Open(int offset);
    void Drain(Block& b, bool force);
    void Deliver(const Block& b, int index);
    void ReleaseHead(bool force);

    CReedSolomon m_code;
    int m_k;
    int m_m;
    int m_symbolSize;
    bool m_haveBase = false;
    WORD m_head = 0;  // number of m_open.front()
    std::deque<Block> m_open;
    std::deque<std::pair<DWORD, std::vector<BYTE>>> m_ready;
};
