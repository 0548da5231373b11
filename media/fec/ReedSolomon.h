#pragma once
// Systematic Reed-Solomon erasure coding over GF(2^8) on ISA-L. Every code of the
// project, whatever its k and m, takes its parity rows from one 32 x 32 Cauchy matrix
// (row r, column j: 1 / ((32 + r) xor j)); any k x k part of a Cauchy matrix is
// invertible, so any k of the k + m symbols give back the data.

#include <vector>

#include "platform/WinTypes.h"

class CReedSolomon {
public:
    static constexpr int kMaxData = 32;
    static constexpr int kMaxParity = 32;

    // A code of k data and m parity symbols; Valid() is false outside 1..32.
    CReedSolomon(int k, int m);

    bool Valid() const { return m_k > 0; }
    int K() const { return m_k; }
    int M() const { return m_m; }

    // Adds data symbol `index` (length bytes) into the m parity symbols, which start as
    // zeros for a new group; the data may come one symbol at a time, in any order.
    void AddToParity(int index, const BYTE* data, int length, BYTE* const* parity) const;

    // Rebuilds the missing data symbols. symbols[0..k-1] are the data symbols and
    // symbols[k..k+m-1] the parity symbols, present[i] tells which arrived; missing data
    // symbols are written in place. False when fewer than k symbols are present.
    bool Reconstruct(BYTE* const* symbols, const bool* present, int length) const;

    // Entry (r, j) of the project's Cauchy matrix.
    static BYTE CauchyEntry(int r, int j);

private:
    int m_k = 0;
    int m_m = 0;
    std::vector<BYTE> m_parityRows;  // m x k
    std::vector<BYTE> m_tables;      // ISA-L multiplication tables of the parity rows
};
