#pragma once
// Oversampled DFT filter bank of the echo filter: N complex bands centred on
// (k + 0.5) * rate / N, decimated by the block length D, one prototype low-pass for
// analysis and synthesis. Band N - 1 - k of a real signal is the conjugate of band k.

#include <complex>
#include <vector>

class CSubbandBank {
public:
    using Complex = std::complex<float>;

    CSubbandBank(int bands, int block);

    int Bands() const { return m_bands; }
    int Block() const { return m_block; }
    // The shared prototype (8 * bands taps).
    const std::vector<float>& Prototype() const { return m_proto; }

    // One block in (D samples), N bands out; or only the lower `count` of them (a real
    // signal's upper half mirrors the lower one).
    void Analyse(const float* block, Complex* bands, int count = 0);
    // N bands in, one block out (D samples).
    void Synthesise(const Complex* bands, float* block);

    static std::vector<float> BuildPrototype(int bands);

private:
    // The first `count` bins of the N-point transform.
    void Dft(const Complex* in, Complex* out, int count);

    int m_bands;
    int m_block;
    int m_length;
    std::vector<float> m_proto;
    std::vector<float> m_synth;           // synthesis taps
    std::vector<float> m_dftRe, m_dftIm;  // e^(-j 2 pi t k / N), row t
    std::vector<float> m_outRe, m_outIm;
    std::vector<Complex> m_shift;  // e^(-j pi k / N)
    std::vector<float> m_history;  // analysis: newest first
    std::vector<float> m_acc;      // synthesis accumulator
    std::vector<Complex> m_fold;
    std::vector<Complex> m_spec;
};
