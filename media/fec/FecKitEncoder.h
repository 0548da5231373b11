#pragma once
// The sending half of the erasure-code kit: turns data blocks into data symbols, groups
// them by k and keeps the m parity symbols of each finished group until they are taken.
// They become available with the first block of the next group, so parity never travels
// beside the data it protects; whatever is not taken by the end of that group is dropped.

#include <memory>
#include <vector>

#include "media/fec/ReedSolomon.h"
#include "platform/WinTypes.h"

class CFecKitEncoder {
public:
    static constexpr int kMaxSymbolSize = 512;

    // n = k + m symbols per group; k and n - k in 1..32, symbol size 1..512; null otherwise.
    // The first group gets number firstGroup.
    static std::unique_ptr<CFecKitEncoder> Create(int n, int k, int symbolSize, WORD firstGroup = 0);

    int K() const { return m_code.K(); }
    int M() const { return m_code.M(); }
    int SymbolSize() const { return m_symbolSize; }
    int SymbolLength() const { return 4 + m_symbolSize; }
    // The group the next block goes into.
    WORD NextGroup() const { return m_group; }
    // Blocks already coded into the group NextGroup().
    int BlocksInGroup() const { return m_index; }

    // Codes one block (length <= symbol size; the rest of the symbol is zeros) and writes
    // its data symbol, 4 + symbol size bytes.
    void Encode(const BYTE* block, int length, BYTE* dataSymbol);
    // Parity symbols of the previous group not taken yet.
    int PendingParity() const { return m_pendingCount - m_pendingNext; }
    // Writes the next pending parity symbol; false when none is left.
    bool TakeParity(BYTE* paritySymbol);

private:
    CFecKitEncoder(int k, int m, int symbolSize, WORD firstGroup);

    CReedSolomon m_code;
    int m_symbolSize;
    WORD m_group;
    int m_index = 0;
    bool m_groupDone = false;
    std::vector<BYTE> m_accumulating;  // m parity symbols of the open group, headers included
    std::vector<BYTE> m_pending;       // those of the last finished group
    std::vector<BYTE*> m_parityPtrs;
    int m_pendingCount = 0;
    int m_pendingNext = 0;
};
