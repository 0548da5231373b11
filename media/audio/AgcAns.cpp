/*
 * Runs one frame of 16-bit audio through a DC filter, then optional gain control, then optional
 * noise suppression. It works on a private copy, so the input is never changed. Only 8000 or 16000
 * Hz with 20 or 30 ms frames are handled; for anything else no frame buffer or suppressor is built
 * and Process always fails.
 */
#include "media/audio/AgcAns.h"

#include <algorithm>
#include <cstring>

CAgcAns::CAgcAns(int rate, int ms, bool noiseOn, bool gainOn)
    : m_rate(rate), m_ms(ms), m_noiseOn(noiseOn), m_gainOn(gainOn)
{
    if (Valid())
        m_frame.assign(static_cast<std::size_t>(rate * ms / 1000), 0);
    m_gain = std::make_unique<CAutoGain>();
    if (Valid())
        m_gain->Setup(rate, ms, -10.0, -4.0, 14.0);
    init_ans(1);
}

bool CAgcAns::Valid() const
{
    return (m_rate == 8000 || m_rate == 16000) && (m_ms == 20 || m_ms == 30);
}

bool CAgcAns::SetAgc(double target, double minGain, double maxGain)
{
    if (!Valid())
        return false;
    auto gain = std::make_unique<CAutoGain>();
    gain->Setup(8000, 10, -10.0, -4.0, 14.0);
    const bool ok = gain->Setup(m_rate, m_ms, target, minGain, maxGain);
    m_gain = std::move(gain);
    return ok;
}

bool CAgcAns::init_ans(int strength)
{
    if (!Valid())
        return false;
    m_noise = std::make_unique<CNoiseSuppressor>(m_rate, m_rate * m_ms / 1000, strength);
    return true;
}

bool CAgcAns::Process(const short* src, short* dst, std::uint32_t samples)
{
    if (!Valid() || src == nullptr || dst == nullptr || samples != m_frame.size())
        return false;
    std::memcpy(m_frame.data(), src, samples * sizeof(short));
    const int n = static_cast<int>(samples);
    m_dc.Process(m_frame.data(), n);
    if (m_gainOn && m_gain)
        m_gain->Process(m_frame.data(), n);
    if (m_noiseOn && m_noise)
        return m_noise->Process(m_frame.data(), dst, n);
    std::memcpy(dst, m_frame.data(), samples * sizeof(short));
    return true;
}
