/*
 * Small helpers for making test signals and measuring them: seeded Gaussian noise, a harmonic
 * voiced sound, mean power, and conversions between levels and dBFS.
 */
#pragma once
// Synthetic test signals and measures shared by the audio tests.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace audiotest {

constexpr double kPi = 3.14159265358979323846;

inline std::vector<short> WhiteNoise(std::size_t n, double rms, std::uint32_t seed)
{
    std::mt19937 rng(seed);
    // A standard deviation of `rms` gives noise whose RMS approaches `rms` before rounding and
    // clamping.
    std::normal_distribution<double> d(0.0, rms);
    std::vector<short> v(n);
    for (auto& s : v)
        s = static_cast<short>(std::clamp(std::lrint(d(rng)), -32768L, 32767L));
    return v;
}

// A voiced-speech stand-in: a harmonic series on a slowly gliding fundamental.
inline std::vector<short> Voiced(std::size_t n, double rms, double f0 = 140.0, double rate = 16000.0)
{
    std::vector<double> x(n);
    double phase = 0.0, power = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        // The fundamental glides by ±10 % at 0.7 Hz.
        double f = f0 * (1.0 + 0.1 * std::sin(2 * kPi * 0.7 * i / rate));
        phase += 2 * kPi * f / rate;
        double s = 0.0;
        // Twelve harmonics with amplitude 1/h.
        for (int h = 1; h <= 12; ++h)
            s += std::sin(h * phase) / h;
        x[i] = s;
        power += s * s;
    }
    // Scales the signal so that its RMS before rounding equals `rms` exactly.
    const double scale = rms / std::sqrt(power / n);
    std::vector<short> v(n);
    for (std::size_t i = 0; i < n; ++i)
        v[i] = static_cast<short>(std::clamp(std::lrint(x[i] * scale), -32768L, 32767L));
    return v;
}

inline double Power(const short* x, std::size_t n)
{
    double s = 0;
    for (std::size_t i = 0; i < n; ++i)
        s += double(x[i]) * x[i];
    return s / n;
}

inline double Db(double power)
{
    // The 1e-20 keeps the log finite for silence: Db(0) is -200.
    return 10.0 * std::log10(power + 1e-20);
}

// RMS in dB relative to a full-scale 16-bit amplitude.
inline double Dbfs(const short* x, std::size_t n)
{
    // Subtracts 20*log10(32768) ≈ 90.3 dB, so a constant amplitude of 32768 is 0 dBFS.
    return Db(Power(x, n)) - 20.0 * std::log10(32768.0);
}

inline double FromDbfs(double db)
{
    return 32768.0 * std::pow(10.0, db / 20.0);
}

}  // namespace audiotest
