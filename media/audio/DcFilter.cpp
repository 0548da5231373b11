/*
 * Removes DC from 16-bit samples in place with a second-order IIR in direct form II; m_w1 and m_w2
 * carry over between calls, so successive frames filter as one stream.
 */
#include "media/audio/DcFilter.h"

#include "media/audio/AudioMath.h"

void CDcFilter::Process(short* pcm, int samples)
{
    constexpr double b0 = 0.98167083443634, b1 = -1.96334051668191, b2 = 0.98167083443634;
    constexpr double a1 = -1.98601783036738, a2 = 0.986133191948;
    for (int i = 0; i < samples; ++i) {
        double w0 = pcm[i] - a1 * m_w1 - a2 * m_w2;
        double y = b0 * w0 + b1 * m_w1 + b2 * m_w2;
        m_w2 = m_w1;
        m_w1 = w0;
        pcm[i] = qv::audio::SaturateTrunc(y);
    }
}
