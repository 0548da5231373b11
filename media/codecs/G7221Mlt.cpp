#include "media/codecs/G7221Mlt.h"

#include <cmath>
#include <vector>

namespace {

using g7221::kFrameSamples;
constexpr int N = kFrameSamples;
constexpr int kHalf = N / 2;

struct Tables {
    std::vector<float> cosines;  // N x N, row n holds the basis values of input n
    float window[2 * N];

    Tables() : cosines(static_cast<size_t>(N) * N)
    {
        const double scale = std::sqrt(2.0 / N);
        for (int n = 0; n < N; ++n)
            for (int k = 0; k < N; ++k)
                cosines[static_cast<size_t>(n) * N + k] =
                    static_cast<float>(scale * std::cos(M_PI / N * (n + 0.5) * (k + 0.5)));
        for (int n = 0; n < 2 * N; ++n)
            window[n] = static_cast<float>(std::sin(M_PI * (n + 0.5) / (2 * N)));
    }
};

const Tables& Shared()
{
    static const Tables tables;
    return tables;
}

}  // namespace

void G7221Mlt::DctIv(const float* in, float* out)
{
    const float* c = Shared().cosines.data();
    for (int k = 0; k < N; ++k)
        out[k] = 0;
    // Row by row, so the inner loop runs over independent outputs and vectorises.
    for (int n = 0; n < N; ++n) {
        const float x = in[n];
        if (x == 0)
            continue;
        const float* row = c + static_cast<size_t>(n) * N;
        for (int k = 0; k < N; ++k)
            out[k] += x * row[k];
    }
}

// The transform's basis is cos(pi/N (n - N/2 + 1/2)(k + 1/2)) over the 640 windowed
// samples w[n]x[n] (x[0] the oldest). Shifted by N/2 it is the type-IV DCT's basis, even
// about -1/2 and odd about N - 1/2, so the previous frame folds into the first half of
// the DCT's input and the new frame into the second half.
void G7221Mlt::Analyse(const float* samples, float* coefs)
{
    const float* w = Shared().window;
    const float* old = m_history.data();
    const float* s = samples;
    float u[N];
    for (int j = 0; j < kHalf; ++j) {
        u[j] = w[kHalf - 1 - j] * old[kHalf - 1 - j] + w[kHalf + j] * old[kHalf + j];
        u[kHalf + j] = w[N - 1 - j] * s[j] - w[j] * s[N - 1 - j];
    }
    for (int n = 0; n < N; ++n)
        m_history[n] = samples[n];
    DctIv(u, coefs);
}

// The inverse unfolds the DCT's output the same way: its first half, reversed, and its
// second half make the rising side of this frame's window; the second half is kept and
// falls, negated and reversed past its middle, under the next frame.
void G7221Mlt::Synthesise(const float* coefs, float* samples, float bias)
{
    const float* w = Shared().window;
    float z[N];
    DctIv(coefs, z);
    if (bias != 0)
        for (float& v : z)
            v -= bias;
    float* old = m_overlap.data();
    for (int i = 0; i < kHalf; ++i) {
        samples[i] = w[i] * z[kHalf - 1 - i] + w[N - 1 - i] * old[i];
        samples[kHalf + i] = w[kHalf + i] * z[i] - w[kHalf - 1 - i] * old[kHalf - 1 - i];
    }
    for (int i = 0; i < kHalf; ++i)
        old[i] = z[kHalf + i];
}
