#pragma once
// Level meter of a PCM stream: mean absolute sample value over the last 100 ms or more,
// scaled so that 24,575 reads 100.

#include <cstdint>

#include "platform/Clock.h"
#include "platform/WinTypes.h"

class CAudioLevel {
public:
    static constexpr DWORD kPeriodMs = 100;
    static constexpr int kFullScale = 24575;

    explicit CAudioLevel(qv::IClock* clock = nullptr);

    void Start();
    // 16-bit mono samples; bytes counts the buffer.
    void Add(const short* pcm, DWORD bytes);
    // 0..100, as computed at the last period's end.
    int GetLevel() const { return m_level; }

    // Sum of magnitudes: 16-bit samples by absolute value, 8-bit ones with the top bit
    // cleared; stereo sums both channels. samples counts per channel.
    static std::uint64_t Energy16Mono(const short* pcm, DWORD samples);
    static std::uint64_t Energy16Stereo(const short* pcm, DWORD samples);
    static std::uint64_t Energy8Mono(const BYTE* pcm, DWORD samples);
    static std::uint64_t Energy8Stereo(const BYTE* pcm, DWORD samples);

private:
    qv::IClock* m_clock;
    DWORD m_tick = 0;
    std::uint64_t m_energy = 0;
    std::uint64_t m_samples = 0;
    int m_level = 0;
};
