#pragma once
// The part of one signal that a linear filter of another explains: what is left of an
// echo of x in y, whatever else y carries.

#include <algorithm>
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

// Mean power per sample of y that is coherent with x delayed by `lag` samples, over
// [from, to) of y: sum over bins of |Sxy|^2 / Sxx, Welch segments of 2,048 samples
// (128 ms at 16 kHz, longer than the rooms' tails), hop a quarter of that. Over a finite
// span two unrelated signals still look a little coherent (about 10 log(K / 2) dB below
// y's power for K segments), so it is an upper bound of the echo, not an estimate of it.
// The largest over the lags lagFrom, lagFrom + 512, ... up to lagTo, with each segment
// transformed once; x before its start counts as silence.
inline double MaxCoherentPower(const std::vector<short>& x, const std::vector<short>& y, std::size_t from,
                               std::size_t to, std::size_t lagFrom, std::size_t lagTo)
{
    constexpr std::size_t kSeg = 2048, kHop = 512;
    std::vector<double> win(kSeg);
    double winPower = 0.0;
    for (std::size_t i = 0; i < kSeg; ++i) {
        win[i] = 0.5 - 0.5 * std::cos(2 * kCoherencePi * static_cast<double>(i) / kSeg);
        winPower += win[i] * win[i];
    }
    const auto spectrum = [&](const std::vector<short>& v, long at) {
        std::vector<std::complex<double>> f(kSeg);
        for (std::size_t i = 0; i < kSeg; ++i) {
            const long t = at + static_cast<long>(i);
            f[i] = t >= 0 && t < static_cast<long>(v.size()) ? win[i] * v[static_cast<std::size_t>(t)] : 0.0;
        }
        Fft(f);
        return f;
    };
    // y's segments, and x's on the same grid reaching back over every lag.
    std::vector<std::vector<std::complex<double>>> ys;
    for (std::size_t s = from; s + kSeg <= to; s += kHop)
        ys.push_back(spectrum(y, static_cast<long>(s)));
    const std::size_t lags = lagTo >= lagFrom ? (lagTo - lagFrom) / kHop + 1 : 1;
    std::vector<std::vector<std::complex<double>>> xs;  // xs[j + i]: x under y's segment i at lag j
    const long base = static_cast<long>(from) - static_cast<long>(lagFrom) - static_cast<long>((lags - 1) * kHop);
    for (std::size_t n = 0; n < ys.size() + lags - 1; ++n)
        xs.push_back(spectrum(x, base + static_cast<long>(n * kHop)));
    double best = 0.0;
    for (std::size_t j = 0; j < lags && !ys.empty(); ++j) {
        std::vector<double> sxx(kSeg, 0.0);
        std::vector<std::complex<double>> sxy(kSeg);
        for (std::size_t i = 0; i < ys.size(); ++i) {
            const auto& fx = xs[lags - 1 - j + i];
            for (std::size_t k = 0; k < kSeg; ++k) {
                sxx[k] += std::norm(fx[k]);
                sxy[k] += std::conj(fx[k]) * ys[i][k];
            }
        }
        double coherent = 0.0;
        for (std::size_t k = 0; k < kSeg; ++k)
            if (sxx[k] > 0.0)
                coherent += std::norm(sxy[k]) / sxx[k];
        best = std::max(best, coherent / static_cast<double>(ys.size()) / winPower / kSeg);
    }
    return best;
}

// The same at lag 0, over [from, to) of both.
inline double CoherentPower(const std::vector<short>& x, const std::vector<short>& y, std::size_t from, std::size_t to)
{
    return MaxCoherentPower(x, y, from, to, 0, 0);
}

}  // namespace audiotest
