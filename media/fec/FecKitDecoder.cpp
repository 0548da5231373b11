/*
 * Recovers data blocks, in order, from the symbols of Reed-Solomon groups. A window of at most
 * m_capacity groups starts at group number m_base, with 16-bit wraparound. AddSymbol stores each
 * symbol at its index, forces out groups whose parity can no longer arrive, and then delivers,
 * without forcing, the complete groups at the head. Drain gives out data symbols in order and
 * rebuilds missing ones once k symbols have arrived; when forced, it also gives out what follows a
 * loss. Delivered blocks queue in m_ready for GetBlock, and Group objects and block buffers are
 * reused through spare lists.
 */
#include "media/fec/FecKitDecoder.h"

#include <algorithm>
#include <cstring>

#include "media/fec/FecSymbolHeader.h"

// One coding group: present marks the indexes received or rebuilt, and next is how far its data
// has been delivered.
struct CFecKitDecoder::Group {
    int k = 0;
    int m = 0;
    int received = 0;
    int next = 0;  // the next data index to give out
    bool present[CReedSolomon::kMaxData + CReedSolomon::kMaxParity] = {};
    std::vector<BYTE> symbols;  // (k + m) x symbol size

    BYTE* Symbol(int index, int size) { return symbols.data() + static_cast<size_t>(index) * size; }
};

// The capacity is at least 2 groups, and the symbol size is clamped to 1..512 bytes.
CFecKitDecoder::CFecKitDecoder(int capacity, int symbolSize, bool parityInBurst)
    : m_capacity(capacity < 2 ? 2 : capacity),
      m_symbolSize(symbolSize < 1 ? 1 : (symbolSize > 512 ? 512 : symbolSize)),
      m_parityInBurst(parityInBurst)
{}

CFecKitDecoder::~CFecKitDecoder()
{
    // The window owns its groups through raw pointers, with null for empty slots, and so does the
    // spare list; both are deleted here.
    for (Group* g : m_window)
        delete g;
    for (Group* g : m_spareGroups)
        delete g;
}

CFecKitDecoder::Group* CFecKitDecoder::Slot(int offset)
{
    // Pads the window with empty slots up to offset, so a group not seen yet comes back as null.
    while (static_cast<int>(m_window.size()) <= offset)
        m_window.push_back(nullptr);
    return m_window[offset];
}

bool CFecKitDecoder::AddSymbol(const BYTE* symbol, int length)
{
    if (!symbol || length != SymbolLength())
        return false;
    FecSymbolHeader header;
    if (!header.Read(symbol))
        return false;

    // The first symbol ever received sets the base group.
    if (!m_haveBase) {
        m_haveBase = true;
        m_base = header.group;
    }
    // The same 16-bit difference, read once unsigned and once signed. With base 65534, group 1
    // gives offset 3 and behind 3. Group 65530 gives behind −4, which is within the capacity, so
    // the symbol is ignored.
    int offset = static_cast<WORD>(header.group - m_base);
    const int behind = static_cast<short>(static_cast<WORD>(header.group - m_base));
    if (behind < 0 && behind >= -m_capacity)
        return true;  // a group already given out
    if (behind < 0 || offset >= m_capacity) {
        // The sender started over or we were cut off for long: start from this group.
        FinishAll();
        m_base = header.group;
        offset = 0;
    }

    Group* group = Slot(offset);
    if (group && (group->k != header.k || group->m != header.m)) {
        // Same number, other code: a new sender; finish what we have and start over.
        FinishAll();
        m_base = header.group;
        offset = 0;
        group = Slot(0);
    }
    // A reused group still holds its old state, so every field is reset and the symbol storage is
    // resized to (k + m) symbols.
    if (!group) {
        if (!m_spareGroups.empty()) {
            group = m_spareGroups.back();
            m_spareGroups.pop_back();
        } else {
            group = new Group;
        }
        group->k = header.k;
        group->m = header.m;
        group->received = 0;
        group->next = 0;
        std::memset(group->present, 0, sizeof group->present);
        group->symbols.resize(static_cast<size_t>(header.k + header.m) * m_symbolSize);
        m_window[offset] = group;
    }
    // A duplicate symbol is ignored, so received counts distinct indexes.
    if (!group->present[header.index]) {
        group->present[header.index] = true;
        ++group->received;
        std::memcpy(group->Symbol(header.index, m_symbolSize), symbol + FecSymbolHeader::kSize, m_symbolSize);
    }

    // Whatever parity of the groups before this one was going to come has come by now:
    // it rides on the blocks of the group that follows it, ahead of them.
    int finishBefore = offset - 1;
    if (header.index < header.k && offset >= 1) {
        const Group* previous = m_window[offset - 1];
        // The encoder sends parity symbol i in front of data block i of the next group. With the
        // previous group's m = 3 and this group's k = 5, parity stops at data index 2, so data
        // symbol 2 or later lets the previous group finish. In burst mode, any data symbol of this
        // group does.
        const int lastCarrier = m_parityInBurst || !previous ? 0 : std::min(previous->m, header.k) - 1;
        if (header.index >= lastCarrier)
            finishBefore = offset;
    }
    // Forces out every group before firstKept: with offset 4 and finishBefore 3, the groups at
    // offsets 0, 1 and 2 are finished, each FinishHead moving the base on by one.
    const WORD firstKept = static_cast<WORD>(m_base + finishBefore);
    while (!m_window.empty() && static_cast<short>(static_cast<WORD>(firstKept - m_base)) > 0)
        FinishHead();
    while (static_cast<int>(m_window.size()) > m_capacity)
        FinishHead();
    // Forced finishing comes first, so the groups that remain are delivered only as far as they
    // are complete.
    DeliverHead();
    return true;
}

void CFecKitDecoder::Deliver(const BYTE* block)
{
    std::vector<BYTE> out;
    if (!m_spareBlocks.empty()) {
        out = std::move(m_spareBlocks.back());
        m_spareBlocks.pop_back();
    }
    // A spare vector from an earlier block is reused; assign overwrites its old contents.
    out.assign(block, block + m_symbolSize);
    m_ready.push_back(std::move(out));
    // At most kMaxReadyBlocks wait in the queue; the oldest is dropped and its storage kept for
    // reuse.
    if (static_cast<int>(m_ready.size()) > kMaxReadyBlocks) {
        m_spareBlocks.push_back(std::move(m_ready.front()));
        m_ready.pop_front();
    }
}

void CFecKitDecoder::ReleaseHead()
{
    Group* head = m_window.front();
    m_window.pop_front();
    // An empty slot has no group to recycle, but the base still moves on by one.
    if (head)
        m_spareGroups.push_back(head);
    ++m_base;
}

// Gives out what a group can give in order: rebuilt when k of its symbols are there;
// when `force`, also everything after a loss.
void CFecKitDecoder::Drain(Group* g, bool force)
{
    // In-order delivery stops at the first missing data symbol.
    while (g->next < g->k && g->present[g->next])
        Deliver(g->Symbol(g->next++, m_symbolSize));
    if (g->next < g->k && g->received >= g->k) {
        BYTE* symbols[CReedSolomon::kMaxData + CReedSolomon::kMaxParity];
        for (int i = 0; i < g->k + g->m; ++i)
            symbols[i] = g->Symbol(i, m_symbolSize);
        // When reconstruction fails, nothing more is given out here unless the group is forced.
        if (Code(g->k, g->m).Reconstruct(symbols, g->present, m_symbolSize)) {
            for (int i = 0; i < g->k; ++i)
                g->present[i] = true;
            while (g->next < g->k)
                Deliver(g->Symbol(g->next++, m_symbolSize));
        }
    }
    if (!force)
        return;
    // Forced: missing data symbols are skipped, and every present one is given out in order.
    for (; g->next < g->k; ++g->next)
        if (g->present[g->next])
            Deliver(g->Symbol(g->next, m_symbolSize));
}

const CReedSolomon& CFecKitDecoder::Code(int k, int m)
{
    // Codes are cached per (k, m); the unique_ptr keeps each code at a fixed address, so the
    // reference returned stays valid as the cache grows.
    for (const auto& code : m_codes)
        if (code->K() == k && code->M() == m)
            return *code;
    m_codes.push_back(std::make_unique<CReedSolomon>(k, m));
    return *m_codes.back();
}

void CFecKitDecoder::DeliverHead()
{
    // Stops at the first empty slot or incomplete group, so no block overtakes one still missing.
    while (!m_window.empty() && m_window.front()) {
        Group* g = m_window.front();
        Drain(g, false);
        if (g->next < g->k)
            return;
        ReleaseHead();
    }
}

void CFecKitDecoder::FinishHead()
{
    if (m_window.empty())
        return;
    if (Group* g = m_window.front())
        Drain(g, true);
    // A forced group is released even when data is still missing, so its lost blocks are lost for
    // good.
    ReleaseHead();
}

void CFecKitDecoder::FinishAll()
{
    while (!m_window.empty())
        FinishHead();
}

void CFecKitDecoder::Flush()
{
    FinishAll();
}

bool CFecKitDecoder::GetBlock(BYTE* out)
{
    if (m_ready.empty())
        return false;
    // out must hold m_symbolSize bytes; the emptied buffer is kept for Deliver to reuse.
    std::memcpy(out, m_ready.front().data(), m_symbolSize);
    m_spareBlocks.push_back(std::move(m_ready.front()));
    m_ready.pop_front();
    return true;
}
