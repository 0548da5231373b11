#pragma once
// The adaptive part of the echo canceller: far and near blocks are split into complex
// subbands, a least-squares lattice per band removes the echo, a post-filter suppresses
// what is left and the bands are put back together. It also tells where in its stages
// the echo peak lies, for the delay tracker.

#include <complex>
#include <vector>

#include "media/audio/QrdLattice.h"
#include "media/audio/SubbandBank.h"

class CSubbandEchoFilter {
public:
    using Complex = std::complex<float>;

    CSubbandEchoFilter(double oversampling, int block, int tail);

    int Bands() const { return m_bands; }
    int Stages() const { return m_order; }
    int Block() const { return m_block; }

    // samples must equal the block length; false otherwise.
    bool Process(const float* far, const float* near, float* out, int samples, bool postFilter);
    // Stage of the echo peak (-1 when none is clear) and the number of stages.
    int GetDelayEstimate(int* stages = nullptr) const;

    float Lambda() const { return m_lattice.Lambda(); }
    double Flatness() const { return m_flatness; }
    // Analysis/synthesis only, for tests of the bank: the lattice and post-filter are
    // skipped.
    void SetBypass(bool on) { m_bypass = on; }

    static constexpr float kLambdaMin = 0.995f;
    static constexpr float kLambdaMax = 0.9998f;

private:
    void AdaptForgetting();
    void PostFilter();

    int m_block;
    int m_bands;
    int m_order;
    int m_half;
    CSubbandBank m_farBank;
    CSubbandBank m_nearBank;
    CSubbandBank m_synthBank;
    CQrdLattice m_lattice;
    std::vector<Complex> m_far, m_near, m_out;
    std::vector<Complex> m_sEz;
    std::vector<float> m_sYy;
    std::vector<Complex> m_gain;
    double m_flatness = 0.0;
    double m_drift = 0.0;
    int m_prevPeak = 0;
    int m_estimate = -1;
    unsigned m_blocks = 0;
    bool m_bypass = false;
};
