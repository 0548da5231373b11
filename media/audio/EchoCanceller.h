#pragma once
// Echo canceller core: a far-end delay line, the subband adaptive filter and a delay
// tracker that keeps the echo within the filter's reach by asking the front end to drop
// a far or a near frame, or by delaying the far end a little more.

#include <cstdint>
#include <memory>
#include <vector>

#include "media/audio/HighPassFilter.h"
#include "media/audio/SubbandEchoFilter.h"

class CEchoCanceller {
public:
    bool Init(int rate, float blockMs, int tailMs);
    // n must be one block; false otherwise.
    bool ProcessBlock(const short* far, const short* near, short* out, int n);

    // -1: drop a far frame, +1: drop a near frame, 0: nothing (of the last block).
    int DropRequest() const { return m_drop; }
    int BlockSamples() const { return m_blockSamples; }
    int FilterLength() const { return m_filterLength; }
    int DelayLineLength() const { return m_ringLength; }
    int ExtraDelay() const { return m_extraDelay; }
    int HoldOffLength() const { return m_holdOffLength; }
    int LastEstimate() const { return m_lastEstimate; }
    const CSubbandEchoFilter* Filter() const { return m_filter.get(); }

    // The delay tracker's reaction to one estimate (stage index), also used by tests.
    void TrackDelay(int estimate);
    void SetHoldOff(int blocks) { m_holdOff = blocks; }

private:
    int m_rate = 0;
    float m_blockMs = 0.0f;
    int m_blockSamples = 0;
    int m_filterLength = 0;
    std::unique_ptr<CSubbandEchoFilter> m_filter;
    CHighPassFilter m_farHp, m_nearHp;
    std::vector<float> m_farWork, m_nearWork, m_outWork;
    std::vector<short> m_ring;  // doubled so a block never wraps
    int m_ringLength = 0;
    int m_write = 0;
    int m_extraDelay = 0;
    int m_lastEstimate = -1;
    int m_holdOff = 0;
    int m_holdOffLength = 0;
    int m_drop = 0;
};
