/*
 * Implements the bank's analysis and synthesis around one prototype stretched from a 16-tap base.
 * Analyse keeps the last 8N inputs newest first, folds them into N values with the prototype,
 * applies the half-bin shift and a table DFT. Synthesise applies the same DFT and shift to the
 * bands, spreads the real parts over an 8N-sample accumulator and emits its first D samples. Both
 * keep streaming state, so blocks must come in order; each DFT call picks the plain or AVX2 build
 * of one loop.
 */
#include "media/audio/SubbandBank.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "media/audio/AudioMath.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr int kSegments = 8;

const double kBase[16] = {
    -0.000117476784,   0.000675449406,    -0.000391740373,  -0.00487035299301, 0.00874609404702,  0.01398102791702,
    -0.04408825393106, -0.01736930100202, 0.12874742662019, 0.000472484574,    -0.28401554296243, -0.01582910525602,
    0.58535468365487,  0.67563073629801,  0.31287159091447, 0.05441584224308,
};

// The first `count` bins of an n-point transform, row by row so the inner loop runs over
// the bins and vectorises.
[[gnu::always_inline]] inline void DftRows(const std::complex<float>* in, int n, int count, const float* cosines,
                                           const float* sines, float* re, float* im)
{
    // The loop below accumulates, so the outputs start at zero.
    std::fill(re, re + count, 0.0f);
    std::fill(im, im + count, 0.0f);
    for (int t = 0; t < n; ++t) {
        const float xr = in[t].real(), xi = in[t].imag();
        // The row stride is n, so the table must be n x n; Dft passes m_bands for both.
        const float* wr = cosines + t * n;
        const float* wi = sines + t * n;
#pragma omp simd
        for (int k = 0; k < count; ++k) {
            re[k] += xr * wr[k] - xi * wi[k];
            im[k] += xr * wi[k] + xi * wr[k];
        }
    }
}

void DftPlain(const std::complex<float>* in, int n, int count, const float* c, const float* s, float* re, float* im)
{
    DftRows(in, n, count, c, s, re, im);
}

[[gnu::target("avx2")]] void DftAvx2(const std::complex<float>* in, int n, int count, const float* c, const float* s,
                                     float* re, float* im)
{
    DftRows(in, n, count, c, s, re, im);
}

}  // namespace

std::vector<float> CSubbandBank::BuildPrototype(int bands)
{
    const int length = kSegments * bands;
    std::complex<double> bins[8];
    // 16-point DFT of kBase; only bins 0-7 are kept.
    for (int b = 0; b < 8; ++b) {
        std::complex<double> s = 0.0;
        for (int t = 0; t < 16; ++t)
            s += kBase[t] * std::polar(1.0, -2.0 * kPi * b * t / 16.0);
        bins[b] = s;
    }
    // Inverse transform of the zero-padded spectrum: bins 0-7 at the bottom, their
    // conjugates mirrored at the top.
    std::vector<double> taps(length);
    // Stretches the base by length/16 = N/2: for N = 32 the 16 taps become 256.
    for (int t = 0; t < length; ++t) {
        double s = bins[0].real();
        for (int b = 1; b < 8; ++b)
            s += 2.0 * (bins[b] * std::polar(1.0, 2.0 * kPi * b * t / length)).real();
        taps[t] = s / bands;
    }
    double peak = 0.0, energy = 0.0;
    for (double v : taps) {
        peak = std::max(peak, std::fabs(v));
        energy += v * v;
    }
    std::vector<float> proto(length);
    for (int t = 0; t < length; ++t)
        proto[t] = static_cast<float>(taps[t] * peak / energy);
    return proto;
}

CSubbandBank::CSubbandBank(int bands, int block)
    : m_bands(bands),
      m_block(block),
      m_length(kSegments * bands),
      m_proto(BuildPrototype(bands)),
      m_synth(m_length),
      m_dftRe(bands * bands),
      m_dftIm(bands * bands),
      m_outRe(bands),
      m_outIm(bands),
      m_shift(bands),
      m_history(m_length, 0.0f),
      m_acc(m_length, 0.0f),
      m_fold(bands),
      m_spec(bands)
{
    for (int m = 0; m < bands; ++m)
        m_shift[m] = std::polar(1.0f, static_cast<float>(-kPi * m / bands));
    for (int t = 0; t < bands; ++t)
        for (int k = 0; k < bands; ++k) {
            // (t * k) mod N gives the same angle as t * k but keeps it within one turn, so cos and
            // sin stay accurate.
            const double a = -2.0 * kPi * ((t * k) % bands) / bands;
            m_dftRe[t * bands + k] = static_cast<float>(std::cos(a));
            m_dftIm[t * bands + k] = static_cast<float>(std::sin(a));
        }
    // Synthesis taps: the prototype reversed and aligned one bank length after analysis,
    // scaled so that the chain has unity gain (it would otherwise be N * sum of squares).
    double energy = 0.0;
    for (float v : m_proto)
        energy += double(v) * v;
    // Example: N = 32, D = 16 gives scale = 0.5 / energy.
    const double scale = static_cast<double>(block) / (bands * energy);
    m_synth[0] = 0.0f;
    // Tap t takes prototype tap L - t; prototype tap 0 is not used and synthesis tap 0 stays zero.
    for (int t = 1; t < m_length; ++t)
        m_synth[t] = static_cast<float>(scale * m_proto[m_length - t]);
}

void CSubbandBank::Dft(const Complex* in, Complex* out, int count)
{
    float* re = m_outRe.data();
    float* im = m_outIm.data();
    (qv::audio::HasAvx2() ? DftAvx2 : DftPlain)(in, m_bands, count, m_dftRe.data(), m_dftIm.data(), re, im);
    for (int k = 0; k < count; ++k)
        out[k] = Complex(re[k], im[k]);
}

void CSubbandBank::Analyse(const float* block, Complex* bands, int count)
{
    const int n = m_bands, d = m_block;
    // Older samples move d places back and the new block is written reversed, so index 0 is always
    // the newest input.
    std::memmove(m_history.data() + d, m_history.data(), sizeof(float) * (m_length - d));
    for (int i = 0; i < d; ++i)
        m_history[i] = block[d - 1 - i];
    for (int k = 0; k < n; ++k) {
        float v = 0.0f;
        for (int m = 0; m < kSegments; ++m) {
            const int t = m * n + k;
            const float p = m_history[t] * m_proto[t];
            // For t = m N + k, e^(-j pi t / N) = (-1)^m e^(-j pi k / N), so this segment sign and
            // m_shift[k] below together apply the half-bin shift to every tap.
            v += (m & 1) ? -p : p;
        }
        m_fold[k] = v * m_shift[k];
    }
    // A count of 0, a negative count or one of N or more computes all N bins; a smaller count
    // skips the mirrored upper half.
    Dft(m_fold.data(), bands, count > 0 && count < n ? count : n);
}

void CSubbandBank::Synthesise(const Complex* bands, float* block)
{
    const int n = m_bands, d = m_block;
    Dft(bands, m_spec.data(), n);
    for (int k = 0; k < n; ++k)
        m_spec[k] *= m_shift[k];
    for (int m = 0; m < kSegments; ++m) {
        for (int k = 0; k < n; ++k) {
            const int t = m * n + k;
            // Only the real part is accumulated, so the output block is real.
            const float v = m_synth[t] * m_spec[k].real();
            // Same alternating sign as in analysis, from the half-bin shift over whole segments.
            m_acc[t] += (m & 1) ? -v : v;
        }
    }
    // The first D samples have received every overlapping block's share and are emitted; the rest
    // shift down and the freed tail is zeroed for the next call.
    std::memcpy(block, m_acc.data(), sizeof(float) * d);
    std::memmove(m_acc.data(), m_acc.data() + d, sizeof(float) * (m_length - d));
    std::fill(m_acc.end() - d, m_acc.end(), 0.0f);
}
