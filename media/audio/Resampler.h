#pragma once
// Rational sample-rate conversion of 16-bit mono PCM with a Kaiser-windowed sinc
// low-pass in polyphase form. The filter is causal: output lags the input by H input
// samples, and the history carries over between calls so a stream can go in blocks.

#include <cstdint>
#include <vector>

class CResampler {
public:
    CResampler(double ratio, int quality);

    // Converts inSamples into exactly outSamples; returns outSamples, or 0 (nothing
    // consumed) when outSamples * M != inSamples * L.
    int do_resample(const short* in, std::uint32_t inSamples, short* out, int outSamples);

    std::uint32_t UpFactor() const { return m_up; }
    std::uint32_t DownFactor() const { return m_down; }
    int HalfLength() const { return m_half; }
    double Ratio() const { return m_ratio; }
    // Taps of one phase, oldest input first (2H + 1 for phase 0, 2H for the others).
    const std::vector<float>& Phase(std::uint32_t p) const { return m_phases[p]; }

private:
    void Push(short sample);
    short Filter(std::uint32_t phase) const;

    double m_ratio = 1.0;
    std::uint32_t m_up = 1;
    std::uint32_t m_down = 1;
    int m_half = 0;
    std::vector<std::vector<float>> m_phases;
    std::vector<float> m_history;  // 2 * ring, each sample written twice
    std::uint32_t m_ring = 0;
    std::uint32_t m_write = 0;      // index of the newest sample
    std::uint32_t m_nextPhase = 0;  // general L/M: phase of the next output
    std::uint32_t m_pending = 0;    // general L/M: inputs to push before the next output
};
