#pragma once
// Small numeric helpers and tables shared by the gain, noise and echo stages.

#include <cstdint>

namespace qv::audio {

// Logistic table s(i) = 1 / (1 + e^(-(i - 15) / 5)), i = 0 ... 99 (clamped outside).
float Logistic(int i);

// Per-sample smoothing factor under which a value decays to 1 % in `seconds`.
double DecayFactor(double rate, double seconds);

// Modified Bessel function of the first kind, order 0.
double BesselI0(double x);

// Log-spectral-amplitude term e^(E1(v) / 2), read from a table with interpolation.
double LsaTerm(double v);

// Whether the processor has AVX2. The heaviest loops are built a second time for it and
// picked by this, without fused multiply-add: those that run lane by lane over bands or
// bins give the same results in any vector width; the pitch searches' correlations may
// differ in their last bits (summed in another order).
// Tests turn the vector builds off to hold them against the plain loops (set before the
// chain runs, never while it does).
inline bool g_allowAvx2 = true;

inline bool HasAvx2()
{
    static const bool has = __builtin_cpu_supports("avx2");
    return has && g_allowAvx2;
}

// Saturates to the 16-bit range, rounding to nearest.
inline short SaturateRound(double v)
{
    if (v >= 32767.0)
        return 32767;
    if (v <= -32768.0)
        return -32768;
    return static_cast<short>(v < 0 ? v - 0.5 : v + 0.5);
}

// Saturates to the 16-bit range, truncating toward zero.
inline short SaturateTrunc(double v)
{
    if (v >= 32767.0)
        return 32767;
    if (v <= -32768.0)
        return -32768;
    return static_cast<short>(v);
}

// A small uniform generator for dither; seeded per object so runs repeat.
class Dither {
public:
    explicit Dither(std::uint32_t seed = 0x2545F491u) : m_state(seed ? seed : 1u) {}
    std::uint32_t Next()
    {
        m_state ^= m_state << 13;
        m_state ^= m_state >> 17;
        m_state ^= m_state << 5;
        return m_state;
    }
    // Uniform integer in lo ... hi - 1.
    int Range(int lo, int hi) { return lo + static_cast<int>(Next() % static_cast<std::uint32_t>(hi - lo)); }

private:
    std::uint32_t m_state;
};

}  // namespace qv::audio
