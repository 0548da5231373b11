/*
 * Runs the header's biquad Step over a buffer in place, rounding and saturating for 16-bit samples
 * and narrowing to float otherwise.
 */
#include "media/audio/HighPassFilter.h"

#include "media/audio/AudioMath.h"

void CHighPassFilter::Process(short* pcm, int samples)
{
    for (int i = 0; i < samples; ++i)
        pcm[i] = qv::audio::SaturateRound(Step(pcm[i]));
}

void CHighPassFilter::Process(float* x, int samples)
{
    for (int i = 0; i < samples; ++i)
        x[i] = static_cast<float>(Step(x[i]));
}
