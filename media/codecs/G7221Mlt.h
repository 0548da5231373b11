#pragma once
// The modulated lapped transform of the G.722.1 coder: 640-sample sine window over the
// previous and the current 320-sample frame, folded into a type-IV DCT of length 320.
// Analysis and synthesis are orthonormal, so a coefficient set taken straight back gives
// the input again, one frame late.

#include <array>

#include "media/codecs/G7221Tables.h"

class G7221Mlt {
public:
    using Frame = std::array<float, g7221::kFrameSamples>;

    // One frame of new samples in, its 320 coefficients out.
    void Analyse(const float* samples, float* coefs);
    // One frame of coefficients in, 320 output samples out; bias is taken off every
    // value of the inverse DCT before windowing.
    void Synthesise(const float* coefs, float* samples, float bias = 0);

    // Orthonormal type-IV DCT of length 320 (its own inverse).
    static void DctIv(const float* in, float* out);

private:
    Frame m_history{};  // analysis: the previous input frame
    Frame m_overlap{};  // synthesis: the second half of the previous inverse DCT (first N/2 used)
};
