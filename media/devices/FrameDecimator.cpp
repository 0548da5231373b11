/*
 * Counts captured frames over 5-second windows to measure the capture rate. It passes or drops
 * each frame with a fractional accumulator, so the share passed follows measured rate over encode
 * rate.
 */
#include "media/devices/FrameDecimator.h"

CFrameDecimator::CFrameDecimator(qv::IClock& clock) : m_clock(clock)
{
    m_windowStart = m_clock.TickMs();
}

void CFrameDecimator::Start(int frameRate)
{
    m_encodeRate = frameRate == 0 ? 15.0 : frameRate;
    m_windowStart = m_clock.TickMs();
    m_windowCount = 0;
}

void CFrameDecimator::ResetRatio(int frameRate)
{
    if (frameRate < 1)
        frameRate = 15;
    m_ratio = static_cast<double>(m_measuredRate) / frameRate;
    m_encodeRate = frameRate;
    m_accumulator = 0.0;
}

bool CFrameDecimator::OnFrame()
{
    const std::uint32_t now = m_clock.TickMs();
    ++m_windowCount;
    if (now - m_windowStart >= kWindowMs) {
        // Frames counted over the window, including this one, divided by the window's 5 seconds;
        // 127 frames give 25.
        m_measuredRate = m_windowCount / 5;
        m_windowCount = 0;
        m_windowStart = now;
    }
    // A rate of 0 makes the ratio infinite: nothing is encoded until the rate comes back.
    m_ratio = m_measuredRate / m_encodeRate;
    // At ratio 25/15 ≈ 1.667 the accumulator runs 1, 2→0.333, 1.333, 2.333→0.667, 1.667→0, passing
    // frames 2, 4 and 5.
    m_accumulator += 1.0;
    if (m_accumulator < m_ratio)
        return false;
    m_accumulator -= m_ratio;
    return true;
}
