/*
 * Collects received FEC symbols into code blocks held in a window of at most kMaxOpenBlocks,
 * placed by their 16-bit block number relative to m_head, the front block. AddSymbol stores a
 * symbol and may first give up earlier blocks. ReleaseHead then drains blocks from the front,
 * dropping each once all its data has been given out, either as received or rebuilt from parity.
 * Drain and Deliver append numbered copies to m_ready, and GetGroup takes them from the front in
 * that order.
 */
#include "media/audio/AudioFecDecoder.h"

#include <cstring>

#include "media/fec/FecSymbolHeader.h"

CAudioFecDecoder::CAudioFecDecoder(int k, int m, int symbolSize)
    : m_code(k, m), m_k(k), m_m(m), m_symbolSize(symbolSize >= 1 && symbolSize <= 512 ? symbolSize : 0)
{}

CAudioFecDecoder::Block& CAudioFecDecoder::Open(int offset)
{
    while (static_cast<int>(m_open.size()) <= offset) {
        Block b;
        b.number = static_cast<WORD>(m_head + m_open.size());
        b.symbols.assign(static_cast<std::size_t>(m_k + m_m) * m_symbolSize, 0);
        m_open.push_back(std::move(b));
    }
    return m_open[offset];
}

void CAudioFecDecoder::Deliver(const Block& b, int index)
{
    // The ready queue keeps the newest 256 groups; the oldest is dropped when nothing reads them.
    if (static_cast<int>(m_ready.size()) >= kMaxReady)
        m_ready.pop_front();
    const BYTE* data = b.symbols.data() + static_cast<std::size_t>(index) * m_symbolSize;
    // Block 3 with k = 6 and index 2 is numbered 20.
    m_ready.emplace_back(static_cast<DWORD>(b.number) * m_k + index, std::vector<BYTE>(data, data + m_symbolSize));
}

void CAudioFecDecoder::Drain(Block& b, bool force)
{
    while (b.next < m_k && b.present[b.next])
        Deliver(b, b.next++);
    if (b.next < m_k && b.received >= m_k) {
        BYTE* ptrs[CReedSolomon::kMaxData + CReedSolomon::kMaxParity];
        for (int i = 0; i < m_k + m_m; ++i)
            ptrs[i] = b.symbols.data() + static_cast<std::size_t>(i) * m_symbolSize;
        // Reconstruction is tried only once at least k of the k + m symbols are in; if it fails,
        // the block waits for more.
        if (m_code.Reconstruct(ptrs, b.present, m_symbolSize)) {
            for (int i = 0; i < m_k; ++i)
                b.present[i] = true;
            while (b.next < m_k)
                Deliver(b, b.next++);
        }
    }
    // A forced block gives out whatever data it holds and skips the holes, leaving next at k.
    if (force)
        for (; b.next < m_k; ++b.next)
            if (b.present[b.next])
                Deliver(b, b.next);
}

void CAudioFecDecoder::ReleaseHead(bool force)
{
    while (!m_open.empty()) {
        Drain(m_open.front(), force);
        if (m_open.front().next < m_k)
            return;
        m_open.pop_front();
        ++m_head;
        force = false;
    }
}

bool CAudioFecDecoder::AddSymbol(const BYTE* symbol, int length)
{
    if (!Valid() || symbol == nullptr || length != SymbolLength())
        return false;
    FecSymbolHeader h;
    if (!h.Read(symbol) || h.k != m_k || h.m != m_m)
        return false;
    if (!m_haveBase) {
        m_haveBase = true;
        m_head = h.group;
    }
    // The signed 16-bit difference handles wraparound: with head 65535, group 0 gives offset 1,
    // while group 65534 gives -1.
    int offset = static_cast<short>(static_cast<WORD>(h.group - m_head));
    if (offset < 0)
        return true;  // a block already given out
    if (offset >= kMaxOpenBlocks) {
        // Cut off for long, or the sender started over: give up what is open.
        while (!m_open.empty()) {
            Drain(m_open.front(), true);
            m_open.pop_front();
        }
        m_head = h.group;
        offset = 0;
    } else if (h.index < m_k) {
        // Data of a later block: the earlier blocks have had their chance of parity.
        while (offset > 0 && !m_open.empty()) {
            Drain(m_open.front(), true);
            m_open.pop_front();
            ++m_head;
            --offset;
        }
        if (m_open.empty()) {
            m_head = h.group;
            offset = 0;
        }
    }
    Block& b = Open(offset);
    // A duplicate symbol is ignored, so received counts distinct symbols.
    if (!b.present[h.index]) {
        std::memcpy(b.symbols.data() + static_cast<std::size_t>(h.index) * m_symbolSize, symbol + 4, m_symbolSize);
        b.present[h.index] = true;
        ++b.received;
    }
    ReleaseHead(false);
    return true;
}

bool CAudioFecDecoder::GetGroup(BYTE* out, DWORD* number)
{
    if (m_ready.empty())
        return false;
    if (out)
        std::memcpy(out, m_ready.front().second.data(), m_symbolSize);
    if (number)
        *number = m_ready.front().first;
    m_ready.pop_front();
    return true;
}
