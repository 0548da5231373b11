/*
 * Steers a mixer line's input volume from the peak level of each captured frame. Each call tracks
 * a peak and a floor in dBFS and smoothed near and far speech activity, then adds a step to a
 * clamped accumulator. A new volume is written only on an immediate overload, or on every fifth
 * call once the accumulator has reached 576 in size.
 */
#include "media/audio/MicLevelControl.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

std::atomic<unsigned> CMicLevelControl::s_calls{0};

void CMicLevelControl::Process(const short* nearFrame, int samples, int nearVad, int farVad)
{
    if (m_line == nullptr || nearFrame == nullptr || samples <= 0)
        return;
    int v = m_line->GetVolume();
    const int vmin = m_line->GetMinVolume();
    const int vmax = m_line->GetMaxVolume();
    if (v < 0)
        return;
    if (v < kLowestReadable) {
        m_line->SetVolume(kLowestReadable);
        v = kLowestReadable;
    }

    int peak = 1;
    // Taking std::abs on an int keeps -32768 representable, and starting at 1 keeps log10 finite:
    // a silent frame reads about -90.3 dB.
    for (int i = 0; i < samples; ++i)
        peak = std::max(peak, std::abs(static_cast<int>(nearFrame[i])));
    peak = std::min(peak, 32768);
    const double level = 20.0 * std::log10(peak / 32768.0);

    --m_floorHold;
    // The floor follows each new low and is reset to the current level after 40 frames without
    // one.
    if (level <= m_floorDb || m_floorHold <= 0) {
        m_floorDb = level;
        m_floorHold = 40;
    }
    if (level >= m_peakDb) {
        m_peakDb = level;
    } else {
        // A falling peak decays 1 dB per frame, but never below the floor or the current level.
        const double dropped = m_peakDb - 1.0;
        if (dropped >= m_floorDb && dropped >= level)
            m_peakDb = dropped;
    }

    // This is about 0.982 per frame.
    const double k = std::pow(0.01, 0.004);
    const int nearSpeech = nearVad != 0 ? 1 : 0;
    m_nearActivity = (1.0 - k) * nearSpeech + k * m_nearActivity;
    m_farActivity = (1.0 - k) * (farVad != 0 ? 1 : 0) + k * m_farActivity;

    int step = 0;
    bool immediate = false;
    const double peakDb = m_peakDb;
    if (peakDb > -6.0) {
        if (m_acc < 0)
            m_acc = 0;
        if (peakDb >= -1.0) {
            step = -576;
            immediate = true;
        } else {
            // Between -6 and -1 dBFS: a peak of -3 dB gives ceil(-288) = -288.
            step = static_cast<int>(std::ceil((peakDb + 6.0) * -96.0));
        }
    } else if (m_farActivity < 0.3 || m_farActivity - m_nearActivity > 0.5) {
        if (nearSpeech)
            step = peakDb < -9.0 ? 48 : -48;
        else
            step = (peakDb > -35.0 && m_nearActivity < 0.3) ? -24 : 0;
    } else if (m_farActivity > 0.8 && peakDb > -12.0) {
        step = -24;
    }
    m_acc = std::clamp(m_acc, -768, 768) + step;

    // s_calls is shared by every instance, so the every-fifth-call gate counts calls from all of
    // them.
    const unsigned call = ++s_calls;
    if (!immediate && (call % 5 != 0 || std::abs(m_acc) < 576))
        return;

    const int lower = vmin < kLowestReadable ? 8703 : vmin + 3072;
    const int steps = static_cast<int>(std::lround(m_acc / static_cast<double>(kStep)));
    const int target = std::clamp(v + steps * kStep, lower, std::max(lower, vmax));
    // When the target equals the last value set, nothing changes and the accumulator is kept.
    if (target == m_lastSet)
        return;
    m_line->SetVolume(target);
    m_lastSet = target;
    m_acc = 0;
}
