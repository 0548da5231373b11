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
        for (int n = 0; n < 2 * N; ++n) window[n] = static_cast<float>(std::sin(M_PI * (n + 0.5) / (2 * N)));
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
    for (int k = 0; k < N; ++k) out[k] = 0;
    // Row by row, so the inner loop runs over independent outputs and vectorises.
    for (int n = 0; n < N; ++n) {
        const float x = in[n];
        if (x == 0) continue;
        const float* row = c + static_cast<size_t>(n) * N;
        for (int k = 0; k < N; ++k) out[k] += x * row[k];
    }
}

// The transform's basis is -sin(pi/N (n - N/2 + 1/2)(k + 1/2)) over the 640 windowed
// samples w[n]x[n] (x[0] the oldest). That equals -(-1)^k times the cosine basis of the
// time-reversed window, which folds into a type-IV DCT: even about its first quarter
// point, odd about its third.
void G7221Mlt::Analyse(const float* samples, float* coefs)
{
    const float* w = Shared().window;
    const float* h = m_history.data();
    const float* s = samples;
    float u[N];
    for (int j = 0; j < kHalf; ++j) {
        u[kHalf - 1 - j] = w[j] * s[N - 1 - j] + w[N - 1 - j] * s[j];
        u[kHalf + j] = w[N - 1 - j] * h[N - 1 - j] - w[j] * h[j];
    }
    for (int n = 0; n < N; ++n) m_history[n] = samples[n];
    DctIv(u, coefs);
    for (int k = 0; k < N; k += 2) coefs[k] = -coefs[k];
}

void G7221Mlt::Synthesise(const float* coefs, float* samples)
{
    const float* w = Shared().window;
    float c[N];
    for (int k = 0; k < N; ++k) c[k] = (k & 1) ? coefs[k] : -coefs[k];
    float u[N];
    DctIv(c, u);
    for (int j = 0; j < kHalf; ++j) {
        samples[j] = -w[j] * u[kHalf + j] + m_overlap[j];
        samples[N - 1 - j] = w[N - 1 - j] * u[kHalf + j] + m_overlap[N - 1 - j];
    }
    for (int j = 0; j < kHalf; ++j) {
        m_overlap[j] = w[N - 1 - j] * u[kHalf - 1 - j];
        m_overlap[N - 1 - j] = w[j] * u[kHalf - 1 - j];
    }
}
