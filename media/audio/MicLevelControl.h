#pragma once
// Moves the microphone input volume in steps so that the near speaker reaches a healthy
// peak level without loudspeaker echo driving the input into overload. Runs once per
// processed pair of frames, before echo cancellation.

#include <atomic>

#include "media/audio/MixerLine.h"

class CMicLevelControl {
public:
    static constexpr int kStep = 192;
    static constexpr int kLowestReadable = 5631;

    // line: the input mixer line (not owned; may be null, then nothing happens).
    void SetLine(IMixerLine* line) { m_line = line; }
    IMixerLine* Line() const { return m_line; }

    // near: 320 samples; nearVad / farVad: the detectors' results (farVad 0 without a
    // far frame).
    void Process(const short* nearFrame, int samples, int nearVad, int farVad);

    int Accumulator() const { return m_acc; }
    double PeakDb() const { return m_peakDb; }
    double NearActivity() const { return m_nearActivity; }
    double FarActivity() const { return m_farActivity; }
    // The call counter is shared by every instance; tests reset it.
    static void ResetCallCounter() { s_calls = 0; }

private:
    IMixerLine* m_line = nullptr;
    int m_lastSet = 0;
    double m_peakDb = -96.0;
    double m_floorDb = 0.0;
    int m_floorHold = 5;
    double m_nearActivity = 0.5;
    double m_farActivity = 0.1;
    int m_acc = 0;
    static std::atomic<unsigned> s_calls;
};
