/*
 * Chooses a send frame rate from encoded frame sizes and the allowed bit rate. The key-frame and
 * delta-frame windows keep rolling averages of recent sizes. Update recomputes the rate at most
 * once a second and returns the cached rate in between.
 */
#include "media/devices/SendRateControl.h"

#include "common/TraceLog.h"

template <int S>
int CSendRateControl::Window<S>::Add(std::uint32_t now, int bytes)
{
    if (bytes == 0)
        return average;
    // full becomes true on the call that writes the last slot, and the oldest slot is dropped on
    // that same call. Once full, the average therefore covers the most recent S-1 sizes: 3 key
    // frames or 24 delta frames.
    if (write == S - 1)
        full = true;
    if (full) {
        sum -= entries[oldest].bytes;
        oldest = (oldest + 1) % S;
    }
    sum += bytes;
    entries[write] = Slot{now, bytes};
    write = (write + 1) % S;
    const int count = full ? write + S - oldest : write - oldest;
    if (count > 0)
        average = static_cast<int>(sum / count);
    return average;
}

CSendRateControl::CSendRateControl(qv::IClock& clock) : m_clock(clock)
{
    SetFrameRate(15);
}

void CSendRateControl::SetFrameRate(int fps)
{
    m_target = fps == 0 ? 15 : fps;
    m_key.Reset();
    m_delta.Reset();
    m_cmpFrm = 15.0;
    m_lastUpdate = m_clock.TickMs();
}

int CSendRateControl::AddKeyFrame(int bytes)
{
    return m_key.Add(m_clock.TickMs(), bytes);
}

int CSendRateControl::AddDeltaFrame(int bytes)
{
    return m_delta.Add(m_clock.TickMs(), bytes);
}

void CSendRateControl::Update(int bitRate, double* rate)
{
    if (bitRate == 0) {
        *rate = m_target;
        return;
    }
    const std::uint32_t now = m_clock.TickMs();
    // Unsigned subtraction keeps the interval correct across a tick counter wrap.
    if (now - m_lastUpdate < 1000u) {
        *rate = m_cmpFrm;
        return;
    }
    m_lastUpdate = now;
    const int bytesPerSecond = bitRate / 8;
    int logged;
    // A key frame larger than one second's budget gives a rate below 1. 32000 bytes/s against a
    // 40000-byte key frame gives 0.8.
    if (m_key.average > bytesPerSecond) {
        m_cmpFrm = static_cast<double>(bytesPerSecond) / m_key.average;
        logged = bytesPerSecond;
    } else {
        const int budget = static_cast<int>(bytesPerSecond * (bitRate < 384000 ? 0.9 : 0.8));
        // For 256000 bit/s, 32000 * 0.9 = 28800. A 10000-byte key average and a 2000-byte delta
        // average give (28800 - 10000) / 2000 + 1 = 10.4, below a target of 15.
        m_cmpFrm = static_cast<double>(budget - m_key.average) / m_delta.average + 1.0;
        if (m_target <= m_cmpFrm)
            m_cmpFrm = m_target;
        logged = budget;
    }
    WriteTraceLevel(TRACE_LEVEL_INFO, "---------------- MaxBitrate =%d, cmpFrm=%f \n", logged, m_cmpFrm);
    *rate = m_cmpFrm;
}
