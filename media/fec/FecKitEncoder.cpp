/*
 * Codes blocks one at a time into data symbols and folds each into the m parity symbols of its
 * group, which build up in m_accumulating. On the first block of the next group that buffer is
 * swapped into m_pending, and its parity is then offered through TakeParity. At that same swap the
 * older pending parity is zeroed and reused, whether it was taken or not.
 */
#include "media/fec/FecKitEncoder.h"

#include <cstring>

#include "media/fec/FecSymbolHeader.h"

std::unique_ptr<CFecKitEncoder> CFecKitEncoder::Create(int n, int k, int symbolSize, WORD firstGroup)
{
    const int m = n - k;
    if (k < 1 || k > CReedSolomon::kMaxData || m < 1 || m > CReedSolomon::kMaxParity)
        return nullptr;
    if (symbolSize < 1 || symbolSize > kMaxSymbolSize)
        return nullptr;
    return std::unique_ptr<CFecKitEncoder>(new CFecKitEncoder(k, m, symbolSize, firstGroup));
}

CFecKitEncoder::CFecKitEncoder(int k, int m, int symbolSize, WORD firstGroup)
    : m_code(k, m),
      m_symbolSize(symbolSize),
      m_group(firstGroup),
      m_accumulating(static_cast<size_t>(m) * (4 + symbolSize)),
      m_pending(m_accumulating.size()),
      m_parityPtrs(m)
{}

void CFecKitEncoder::Encode(const BYTE* block, int length, BYTE* dataSymbol)
{
    const int k = K();
    const int m = M();
    const int stride = SymbolLength();
    // Only the first Encode ever finds m_groupDone false here, so the first group has no parity to
    // offer.
    if (m_index == 0) {
        if (m_groupDone) {
            m_accumulating.swap(m_pending);
            m_pendingCount = m;
            m_pendingNext = 0;
        } else {
            m_pendingCount = m_pendingNext = 0;
        }
        m_groupDone = false;
        // Parity must start as zeros because AddToParity adds into it. With m=2 and 512-byte
        // symbols the stride is 516, so parity symbol 1 begins at byte 516 and its payload at 520.
        std::memset(m_accumulating.data(), 0, m_accumulating.size());
        for (int r = 0; r < m; ++r) {
            BYTE* symbol = m_accumulating.data() + r * stride;
            FecSymbolHeader{m_group, k + r, k, m}.Write(symbol);
            m_parityPtrs[r] = symbol + FecSymbolHeader::kSize;
        }
    }

    FecSymbolHeader{m_group, m_index, k, m}.Write(dataSymbol);
    BYTE* data = dataSymbol + FecSymbolHeader::kSize;
    // Short blocks are zero-padded to the full symbol, so the parity covers exactly the bytes the
    // data symbol carries.
    if (length > m_symbolSize)
        length = m_symbolSize;
    if (length < 0)
        length = 0;
    if (length > 0)
        std::memcpy(data, block, length);
    if (length < m_symbolSize)
        std::memset(data + length, 0, m_symbolSize - length);
    m_code.AddToParity(m_index, data, m_symbolSize, m_parityPtrs.data());

    if (++m_index == k) {
        m_index = 0;
        m_groupDone = true;
        // The group number is a WORD, so after 65535 it wraps to 0.
        ++m_group;
    }
}

bool CFecKitEncoder::TakeParity(BYTE* paritySymbol)
{
    if (m_pendingNext >= m_pendingCount)
        return false;
    std::memcpy(paritySymbol, m_pending.data() + m_pendingNext * SymbolLength(), SymbolLength());
    ++m_pendingNext;
    return true;
}
