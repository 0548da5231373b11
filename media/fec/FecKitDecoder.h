#pragma once
// The receiving half of the erasure-code kit. Symbols come in, data blocks come out in
// order: group by group across the 16-bit wrap of the group number, and within a group
// by index. A group with losses waits until its parity has had its chance to arrive (on
// the packets of the following group), is rebuilt when k of its symbols are there, and
// is otherwise given out with the lost blocks left out.

#include <deque>
#include <memory>
#include <vector>

#include "media/fec/ReedSolomon.h"
#include "platform/WinTypes.h"

class CFecKitDecoder {
public:
    // capacity: groups held back at most; symbolSize: bytes after the 4-byte header.
    // parityInBurst: the sender gives out all parity of a group with the first block of
    // the next one (otherwise one parity symbol rides on each block).
    // Blocks kept for the taker at most; older ones give way to newer.
    static constexpr int kMaxReadyBlocks = 4096;

    explicit CFecKitDecoder(int capacity = 128, int symbolSize = 512, bool parityInBurst = false);
    ~CFecKitDecoder();
    CFecKitDecoder(const CFecKitDecoder&) = delete;
    CFecKitDecoder& operator=(const CFecKitDecoder&) = delete;

    int SymbolSize() const { return m_symbolSize; }
    int SymbolLength() const { return 4 + m_symbolSize; }

    // Takes one symbol of exactly SymbolLength() bytes; false when it is malformed.
    bool AddSymbol(const BYTE* symbol, int length);
    // Copies the next data block (SymbolSize() bytes) to out; false when none is ready.
    bool GetBlock(BYTE* out);
    // Blocks ready to be taken.
    int ReadyBlocks() const { return static_cast<int>(m_ready.size()); }
    // The ready block `index` places from the next one to be taken (SymbolSize() bytes).
    const BYTE* PeekBlock(int index) const { return m_ready[static_cast<size_t>(index)].data(); }
    // Stops waiting for anything: every group held back is given out as it stands.
    void Flush();

private:
    struct Group;

    Group* Slot(int offset);
    void ReleaseHead();
    void Drain(Group* g, bool force);
    // The codes met so far, built once each.
    const CReedSolomon& Code(int k, int m);
    void FinishHead();
    void DeliverHead();
    void Deliver(const BYTE* block);
    void FinishAll();

    int m_capacity;
    int m_symbolSize;
    bool m_parityInBurst;
    bool m_haveBase = false;
    WORD m_base = 0;              // group number of m_window[0]
    std::deque<Group*> m_window;  // null where nothing of a group arrived
    std::vector<Group*> m_spareGroups;
    std::vector<std::unique_ptr<CReedSolomon>> m_codes;
    std::deque<std::vector<BYTE>> m_ready;
    std::vector<std::vector<BYTE>> m_spareBlocks;
};
