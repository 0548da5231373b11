/*
 * Sums absolute sample values and counts samples, and at the first Add after each period publishes
 * their mean as a level from 0 to 100. Start begins a new period with the sums and the level
 * cleared.
 */
#include "media/codecs/AudioLevel.h"

#include <cstdlib>

// A null clock falls back to the default one.
CAudioLevel::CAudioLevel(qv::IClock* clock) : m_clock(clock ? clock : &qv::DefaultClock()) {}

void CAudioLevel::Start()
{
    m_tick = m_clock->TickMs();
    m_energy = 0;
    m_samples = 0;
    m_level = 0;
}

void CAudioLevel::Add(const short* pcm, DWORD bytes)
{
    const DWORD now = m_clock->TickMs();
    // Unsigned subtraction keeps the elapsed time right across tick wraparound.
    if (now - m_tick >= kPeriodMs) {
        std::uint64_t level = 0;
        if (m_samples > 0)
            level = (m_energy / m_samples) * 100 / kFullScale;
        m_level = static_cast<int>(level > 100 ? 100 : level);
        m_energy = 0;
        m_samples = 0;
        m_tick = now;
    }
    // A null buffer still closes an elapsed period and updates the level.
    if (!pcm)
        return;
    // An odd trailing byte is dropped.
    const DWORD samples = bytes / sizeof(short);
    m_samples += samples;
    m_energy += Energy16Mono(pcm, samples);
}

std::uint64_t CAudioLevel::Energy16Mono(const short* pcm, DWORD samples)
{
    std::uint64_t sum = 0;
    for (DWORD i = 0; i < samples; ++i)
        sum += static_cast<std::uint64_t>(std::abs(static_cast<int>(pcm[i])));
    return sum;
}

std::uint64_t CAudioLevel::Energy16Stereo(const short* pcm, DWORD samples)
{
    // Interleaved channels are summed together as samples × 2 values.
    return Energy16Mono(pcm, samples * 2);
}

std::uint64_t CAudioLevel::Energy8Mono(const BYTE* pcm, DWORD samples)
{
    std::uint64_t sum = 0;
    // For example, byte 0x85 adds 5.
    for (DWORD i = 0; i < samples; ++i)
        sum += pcm[i] & 0x7F;
    return sum;
}

std::uint64_t CAudioLevel::Energy8Stereo(const BYTE* pcm, DWORD samples)
{
    return Energy8Mono(pcm, samples * 2);
}
