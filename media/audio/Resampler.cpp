/*
 * Builds a polyphase Kaiser-windowed sinc filter for the ratio reduced to a fraction L/M, then
 * converts blocks with it. Push writes each input twice into a power-of-two ring, so Filter can
 * read the last taps as one contiguous run, oldest first. do_resample picks pure decimation (L =
 * 1), pure interpolation (M = 1) or a general path whose phase and pending counters persist
 * between calls.
 */
#include "media/audio/Resampler.h"

#include "media/audio/AudioMath.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kKaiserLength = 5.0174094707520895;  // (80 - 7.95) / 14.36
constexpr double kBeta = 7.85726;                     // 0.1102 * (80 - 8.7)
constexpr std::uint32_t kMaxTerm = (1u << 28) - 1;

// Best fraction L/M for x with both terms within kMaxTerm, by continued fractions.
void Reduce(double x, std::uint32_t& up, std::uint32_t& down)
{
    // Example: x = 1.5 gives a = 1 (1/1), then rest 2 gives a = 2 and 3/2, which equals x and
    // stops.
    std::uint64_t p0 = 0, q0 = 1, p1 = 1, q1 = 0;
    double rest = x;
    for (int i = 0; i < 64; ++i) {
        double a = std::floor(rest);
        if (a > static_cast<double>(kMaxTerm))
            break;
        std::uint64_t ai = static_cast<std::uint64_t>(a);
        std::uint64_t p2 = ai * p1 + p0;
        std::uint64_t q2 = ai * q1 + q0;
        if (p2 > kMaxTerm || q2 > kMaxTerm)
            break;
        p0 = p1;
        q0 = q1;
        p1 = p2;
        q1 = q2;
        double frac = rest - a;
        if (frac < 1e-9 || std::fabs(static_cast<double>(p1) / static_cast<double>(q1) - x) < 1e-12 * x)
            break;
        rest = 1.0 / frac;
    }
    // Reached when the first usable term already overflows (x above kMaxTerm, or x so small that
    // 1/x is); the ratio then falls back to 1/1.
    if (p1 == 0 || q1 == 0) {
        p1 = 1;
        q1 = 1;
    }
    up = static_cast<std::uint32_t>(p1);
    down = static_cast<std::uint32_t>(q1);
}

double Sinc(double x)
{
    if (x == 0.0)
        return 1.0;
    if (x == std::floor(x))
        return 0.0;
    // sin(pi x) has period 2 in x, so fmod keeps the sine argument small without changing its
    // value.
    return std::sin(kPi * std::fmod(x, 2.0)) / (kPi * x);
}

}  // namespace

CResampler::CResampler(double ratio, int quality)
{
    quality = std::clamp(quality, 0, 2);
    m_ratio = ratio > 0.0 ? ratio : 1.0;
    Reduce(m_ratio, m_up, m_down);

    // Cutoff in cycles per input sample: the input Nyquist when upsampling, the output Nyquist
    // when ratio is below 1.
    const double g = 0.5 * std::min(m_ratio, 1.0);
    const double w = quality == 0 ? 0.125 : 0.15;
    // Example: ratio 2, quality 1: L = 2, g = 0.5, n = ceil(2 * 5.017 / 0.075) = 134, half = 34,
    // then clamped to 32.
    const double n = std::ceil(m_up * kKaiserLength / (w * g));
    int half = static_cast<int>(std::ceil(n / (2.0 * m_up)));
    const int limit = quality == 0 ? 64 : (quality == 1 ? 32 : 24);
    m_half = std::clamp(half, 1, limit);

    const double i0Beta = qv::audio::BesselI0(kBeta);
    auto coef = [&](double u) {
        double t = u / m_half;
        double k = std::fabs(t) <= 1.0 ? qv::audio::BesselI0(kBeta * std::sqrt(1.0 - t * t)) / i0Beta : 0.0;
        return 2.0 * g * k * Sinc(2.0 * g * u);
    };
    // Stored oldest input first: tap j multiplies the sample H + j positions back.
    m_phases.resize(m_up);
    for (std::uint32_t p = 0; p < m_up; ++p) {
        // For p > 0 the offset p/L + H lies outside the window, where coef is zero, so that tap is
        // dropped.
        int first = p == 0 ? m_half : m_half - 1;
        auto& taps = m_phases[p];
        for (int j = first; j >= -m_half; --j)
            taps.push_back(static_cast<float>(coef(static_cast<double>(p) / m_up + j)));
    }

    // Example: H = 32 needs 65 slots, giving a ring of 128 so wrapping is a mask.
    m_ring = 1;
    while (m_ring < static_cast<std::uint32_t>(2 * m_half + 1))
        m_ring <<= 1;
    m_history.assign(2 * m_ring, 0.0f);
    m_write = m_ring - 1;
    m_pending = 1;
}

void CResampler::Push(short sample)
{
    m_write = (m_write + 1) & (m_ring - 1);
    m_history[m_write] = sample;
    m_history[m_write + m_ring] = sample;
}

short CResampler::Filter(std::uint32_t phase) const
{
    const auto& taps = m_phases[phase];
    const std::size_t count = taps.size();
    // The window ends at the newest sample's second copy; since count is at most 2H + 1, which is
    // at most ring, it stays inside the buffer.
    const float* x = &m_history[m_write + m_ring + 1 - count];
    const float* t = taps.data();
    double acc = 0.0;
#pragma omp simd reduction(+ : acc)
    for (std::size_t i = 0; i < count; ++i)
        acc += static_cast<double>(t[i]) * x[i];
    double r = std::nearbyint(acc);
    return static_cast<short>(std::clamp(r, -32768.0, 32767.0));
}

int CResampler::do_resample(const short* in, std::uint32_t inSamples, short* out, int outSamples)
{
    // Example: L/M = 3/2 with 160 inputs accepts only 240 outputs; the 64-bit products cannot
    // overflow.
    if (outSamples < 0 || in == nullptr || out == nullptr ||
        static_cast<std::uint64_t>(outSamples) * m_down != static_cast<std::uint64_t>(inSamples) * m_up)
        return 0;
    if (outSamples == 0)
        return 0;

    int produced = 0;
    if (m_up == 1) {
        for (int n = 0; n < outSamples; ++n) {
            for (std::uint32_t i = 0; i < m_down; ++i)
                Push(*in++);
            out[produced++] = Filter(0);
        }
    } else if (m_down == 1) {
        for (std::uint32_t i = 0; i < inSamples; ++i) {
            Push(in[i]);
            for (std::uint32_t p = 0; p < m_up; ++p)
                out[produced++] = Filter(p);
        }
    } else {
        // Output n sits at input position floor(n*M/L) with phase (n*M) mod L; walk it
        // incrementally so the counters never grow.
        for (std::uint32_t i = 0; i < inSamples; ++i) {
            Push(in[i]);
            if (m_pending > 0)
                --m_pending;
            if (m_pending > 0)
                continue;
            // Example L/M = 3/2: after the first input phases 0 and 2 come out, after the second
            // phase 1, so 3 outputs per 2 inputs.
            while (m_pending == 0 && produced < outSamples) {
                out[produced++] = Filter(m_nextPhase);
                m_nextPhase += m_down;
                m_pending = m_nextPhase / m_up;
                m_nextPhase %= m_up;
            }
        }
    }
    return outSamples;
}
