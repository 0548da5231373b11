#pragma once
// The part of one signal that a linear filter of another explains: what is left of an
// echo of x in y, whatever else y carries.

#include <cmath>
#include <complex>
#include <cstddef>
#include <vector>

namespace audiotest {

inline constexpr double kCoherencePi = 3.14159265358979323846;

inline void Fft(std::vector<std::complex<double>>& a)
{
    const std::size_t n = a.size();
    for (std::size_t i = 1, j = 0; i < n; ++i) {
        std::size_t bit = n >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap(a[i], a[j]);
    }
    for (std::size_t len = 2; len <= n; len <<= 1) {
        const std::complex<double> w = std::polar(1.0, -2 * kCoherencePi / static_cast<double>(len));
        for (std::size_t i = 0; i < n; i += len) {
            std::complex<double> wn(1.0);
            for (std::size_t k = 0; k < len / 2; ++k) {
                const auto u = a[i + k], v = a[i + k + len / 2] * wn;
                a[i + k] = u + v;
                a[i + k + len / 2] = u - v;
                wn *= w;
            }
        }
    }
}

// Mean power per sample of y that is coherent with x over [from, to): sum over bins of
// |Sxy|^2 / Sxx, Welch segments of 2,048 samples (128 ms at 16 kHz, longer than the
// rooms' tails), hop a quarter of that. Over a finite span two unrelated signals still
// look a little coherent (about 10 log(K / 2) dB below y's power for K segments), so it
// is an upper bound of the echo, not an estimate of it.
inline double CoherentPower(const std::vector<short>& x, const std::vector<short>& y, std::size_t from, std::size_t to)
{
    constexpr std::size_t kSeg = 2048, kHop = 512;
    std::vector<double> sxx(kSeg, 0.0), syy(kSeg, 0.0);
    std::vector<std::complex<double>> sxy(kSeg);
    std::vector<double> win(kSeg);
    double winPower = 0.0;
    for (std::size_t i = 0; i < kSeg; ++i) {
        win[i] = 0.5 - 0.5 * std::cos(2 * kCoherencePi * static_cast<double>(i) / kSeg);
        winPower += win[i] * win[i];
    }
    std::vector<std::complex<double>> fx(kSeg), fy(kSeg);
    int segments = 0;
    for (std::size_t s = from; s + kSeg <= to; s += kHop) {
        for (std::size_t i = 0; i < kSeg; ++i) {
            fx[i] = win[i] * x[s + i];
            fy[i] = win[i] * y[s + i];
        }
        Fft(fx);
        Fft(fy);
        for (std::size_t k = 0; k < kSeg; ++k) {
            sxx[k] += std::norm(fx[k]);
            syy[k] += std::norm(fy[k]);
            sxy[k] += std::conj(fx[k]) * fy[k];
        }
        ++segments;
    }
    double coherent = 0.0;
    for (std::size_t k = 0; k < kSeg; ++k)
        if (sxx[k] > 0.0)
            coherent += std::norm(sxy[k]) / sxx[k];
    return segments > 0 ? coherent / segments / winPower / kSeg : 0.0;
}

}  // namespace audiotest
