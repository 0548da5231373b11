#pragma once
// Send-rate control: once a second, how many frames per second the local video may send
// so that one key frame plus the delta frames fit the send bit rate, never more than
// the target rate. Fed with every encoded frame's size.
//
// Used on the capture-and-encode worker thread under its encoder lock; no lock of its own.

#include <cstdint>

#include "platform/Clock.h"

class CSendRateControl {
public:
    explicit CSendRateControl(qv::IClock& clock = qv::DefaultClock());

    // Target = fps (0 -> 15); both windows cleared; averages 1; rate 15.0; last update now.
    void SetFrameRate(int fps);
    // Record one encoded frame; 0 bytes records nothing. Returns the window's average.
    int AddKeyFrame(int bytes);
    int AddDeltaFrame(int bytes);
    // The frame rate to send at for bitRate (bit/s).
    void Update(int bitRate, double* rate);

    int AverageKeyFrame() const { return m_key.average; }
    int AverageDeltaFrame() const { return m_delta.average; }
    int TargetFrameRate() const { return m_target; }

private:
    struct Slot {
        std::uint32_t tick = 0;
        int bytes = 0;
    };
    template <int S>
    struct Window {
        Slot entries[S];
        int write = 0;
        int oldest = 0;
        bool full = false;
        long long sum = 0;
        int average = 1;
        void Reset() { *this = Window{}; }
        int Add(std::uint32_t now, int bytes);
    };

    qv::IClock& m_clock;
    Window<4> m_key;
    Window<25> m_delta;
    int m_target = 15;
    std::uint32_t m_lastUpdate = 0;
    double m_cmpFrm = 15.0;
};
