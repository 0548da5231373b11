/*
 * Wraps ISA-L erasure coding. Each code copies its m x k parity rows from one matrix that is built
 * once and only read afterwards. Encoding adds data symbols into the parity one at a time.
 * Decoding inverts the rows of the symbols that arrived.
 */
#include "media/fec/ReedSolomon.h"

#include <isa-l/erasure_code.h>

#include <array>
#include <mutex>

namespace {

constexpr int kRows = CReedSolomon::kMaxData + CReedSolomon::kMaxParity;

// The one matrix: identity over the Cauchy rows, as ISA-L generates it.
const std::array<BYTE, kRows * CReedSolomon::kMaxData>& Matrix()
{
    static std::array<BYTE, kRows * CReedSolomon::kMaxData> matrix;
    static std::once_flag once;
    std::call_once(once, [] { gf_gen_cauchy1_matrix(matrix.data(), kRows, CReedSolomon::kMaxData); });
    return matrix;
}

}  // namespace

BYTE CReedSolomon::CauchyEntry(int r, int j)
{
    // Rows 0..31 of the matrix are the identity, so parity row r lives at row 32 + r.
    return Matrix()[(kMaxData + r) * kMaxData + j];
}

CReedSolomon::CReedSolomon(int k, int m)
{
    // An out-of-range code leaves m_k at 0. Valid() is then false, AddToParity does nothing and
    // Reconstruct returns false.
    if (k < 1 || k > kMaxData || m < 1 || m > kMaxParity)
        return;
    m_k = k;
    m_m = m;
    m_parityRows.resize(static_cast<size_t>(m) * k);
    for (int r = 0; r < m; ++r)
        for (int j = 0; j < k; ++j)
            m_parityRows[r * k + j] = CauchyEntry(r, j);
    // ISA-L takes 32 bytes of tables for each matrix entry.
    m_tables.resize(static_cast<size_t>(k) * m * 32);
    ec_init_tables(k, m, m_parityRows.data(), m_tables.data());
}

void CReedSolomon::AddToParity(int index, const BYTE* data, int length, BYTE* const* parity) const
{
    if (!Valid() || index < 0 || index >= m_k || length <= 0)
        return;
    ec_encode_data_update(length, m_k, m_m, index, const_cast<BYTE*>(m_tables.data()), const_cast<BYTE*>(data),
                          const_cast<BYTE**>(parity));
}

bool CReedSolomon::Reconstruct(BYTE* const* symbols, const bool* present, int length) const
{
    if (!Valid() || length <= 0)
        return false;
    const int k = m_k;
    std::array<int, kMaxData> rows{};  // the k symbols decoded from
    std::array<int, kMaxData> missing{};
    int used = 0;
    int missingCount = 0;
    for (int i = 0; i < k; ++i) {
        if (present[i])
            rows[used++] = i;
        else
            missing[missingCount++] = i;
    }
    if (missingCount == 0)
        return true;
    // Present data rows are taken first, then parity rows until there are k. Example: k=3, m=2,
    // data 1 lost and parity 0 present give rows {0, 2, 3} and missing {1}.
    for (int i = k; i < k + m_m && used < k; ++i)
        if (present[i])
            rows[used++] = i;
    if (used < k)
        return false;

    // The rows of the full code matrix that the chosen symbols came from.
    std::array<BYTE, kMaxData * kMaxData> chosen{};
    std::array<BYTE, kMaxData * kMaxData> inverse{};
    for (int r = 0; r < k; ++r) {
        const int row = rows[r];
        for (int j = 0; j < k; ++j)
            chosen[r * k + j] = row < k ? (row == j ? 1 : 0) : m_parityRows[(row - k) * k + j];
    }
    // A chosen matrix that cannot be inverted makes the rebuild fail, and nothing is written.
    if (gf_invert_matrix(chosen.data(), inverse.data(), k) != 0)
        return false;

    std::array<BYTE, kMaxData * kMaxData> decodeRows{};
    // Row i of the inverse gives data symbol i as a combination of the chosen symbols, taken in
    // the order of rows. Only the rows of missing symbols are kept; in the example that is row 1.
    for (int d = 0; d < missingCount; ++d)
        for (int j = 0; j < k; ++j)
            decodeRows[d * k + j] = inverse[missing[d] * k + j];
    std::vector<BYTE> tables(static_cast<size_t>(k) * missingCount * 32);
    ec_init_tables(k, missingCount, decodeRows.data(), tables.data());

    std::array<BYTE*, kMaxData> sources{};
    std::array<BYTE*, kMaxData> outputs{};
    for (int r = 0; r < k; ++r)
        sources[r] = symbols[rows[r]];
    for (int d = 0; d < missingCount; ++d)
        outputs[d] = symbols[missing[d]];
    ec_encode_data(length, k, missingCount, tables.data(), sources.data(), outputs.data());
    return true;
}
