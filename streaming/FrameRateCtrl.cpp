/*
 * Two filters in a row. A fractional accumulator passes measured/target of the offered frames.
 * Those frames then go through the drop countdown and the modulus that OnQueueLength moves.
 */
#include "streaming/FrameRateCtrl.h"

#include "common/TraceLog.h"
#include "platform/Clock.h"
#include "streaming/StreamSettings.h"

void CFrameRateCtrl::Reset(DWORD target)
{
    m_target = target > 0 ? target : 1;
    m_lastStep = 0;
    m_stepped = false;
    m_calmTick = 0;
    m_calm = false;
    m_passed = 0;
    m_modulus = StreamConfig().CapModMin;
    m_countdown = 0;
    m_windowStart = 0;
    m_windowBegun = false;
    m_offered = 0;
    m_measured = 25;
    m_accumulator = 0;
    m_ratio = 1;
}

bool CFrameRateCtrl::AcceptFrame()
{
    const std::uint32_t now = qv::GetTickCount();
    if (!m_windowBegun) {
        m_windowBegun = true;
        m_windowStart = now;
    }
    ++m_offered;
    if (now - m_windowStart > 4999) {
        // Frames per second over the last window, in whole frames: 74 offered in five seconds
        // gives 14.
        m_measured = m_offered / 5;
        m_windowStart = now;
        m_offered = 0;
    }
    m_ratio = m_measured / m_target;
    m_accumulator += 1.0;
    // For example, 25 measured against 10 wanted gives a ratio of 2.5, so the 3rd and 5th frame of
    // every five pass. A ratio below 1 passes every frame.
    if (m_ratio > m_accumulator)
        return false;
    m_accumulator -= m_ratio;
    if (m_countdown.load() > 0) {
        --m_countdown;
        return false;
    }
    ++m_passed;
    const DWORD modulus = m_modulus.load();
    return modulus <= 1 || m_passed % modulus == 0;
}

void CFrameRateCtrl::OnQueueLength(DWORD n)
{
    const StreamSettings& s = StreamConfig();
    const std::uint32_t now = qv::GetTickCount();
    if (n >= s.SendBufMaxSize) {
        // At most one step per 2,000 ms while the queue stays full.
        if (!m_stepped || now - m_lastStep >= 2000) {
            m_countdown = s.DropCount;
            ++m_modulus;
            m_lastStep = now;
            m_stepped = true;
            WriteTraceLevel(TRACE_LEVEL_INFO,
                            "FFFFFFFFFFFFFFFFFFFFFFFFFFFFFfffffffffffffffffffffff dorp 40 frame  and Mod=%u\n",
                            m_modulus.load());
        }
    } else if (n <= s.SendBufMinSize && m_calm) {
        if (now - m_calmTick > 4999) {
            m_calmTick = now;
            if (m_modulus.load() > s.CapModMin) {
                --m_modulus;
                WriteTraceLevel(TRACE_LEVEL_INFO,
                                "cccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccc Add Mod and "
                                "mod=%u\n",
                                m_modulus.load());
            }
        }
    } else {
        // A middle length starts a calm spell. The modulus then falls by one for each 5 s the
        // queue stays at or below SendBufMinSize, down to CapModMin.
        m_calmTick = now;
        m_calm = true;
    }
}
