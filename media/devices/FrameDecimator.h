#pragma once
// Measured capture rate and decimation of the capture-and-encode path: counts captured
// frames in 5-second windows (the measured rate is 25 until the first window closes)
// and lets through the share of frames that the encode rate asks for, spread evenly
// (3 of every 5 at 25 in and 15 out).
//
// Used on the capture worker thread only.

#include <cstdint>

#include "platform/Clock.h"

class CFrameDecimator {
public:
    static constexpr int kInitialRate = 25;
    static constexpr std::uint32_t kWindowMs = 5000;

    explicit CFrameDecimator(qv::IClock& clock = qv::DefaultClock());

    // Capture start: encode rate = frameRate (15 when 0), the window starts now.
    void Start(int frameRate);
    // Encoder (re)opened at frameRate: ratio = measured / frameRate, accumulator cleared.
    void ResetRatio(int frameRate);
    // The rate the send-rate controller allows now.
    void SetEncodeRate(double rate) { m_encodeRate = rate; }
    // One captured frame: measures, and says whether to encode it.
    bool OnFrame();

    int MeasuredRate() const { return m_measuredRate; }
    double EncodeRate() const { return m_encodeRate; }
    double Ratio() const { return m_ratio; }

private:
    qv::IClock& m_clock;
    std::uint32_t m_windowStart = 0;
    int m_windowCount = 0;
    int m_measuredRate = kInitialRate;
    double m_accumulator = 0.0;
    double m_ratio = 1.0;
    double m_encodeRate = 15.0;
};
