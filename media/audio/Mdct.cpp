/*
 * Computes the MDCT by folding the windowed 2n-sample block into n values and applying a direct n
 * x n DCT-IV. The inverse applies the same DCT-IV, then unfolds, windows and overlap-adds. The
 * cosine matrix is built once per size and shared while any transform of that size exists.
 */
#include "media/audio/Mdct.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <mutex>

#include "media/audio/AudioMath.h"

namespace {

std::shared_ptr<const std::vector<float>> DctIvMatrix(int n)
{
    static std::mutex lock;
    // Weak pointers let a matrix be freed when the last CMdct of its size goes away. cache[n] adds
    // an empty entry for a new size, and the mutex guards lookup and insertion together.
    static std::map<int, std::weak_ptr<const std::vector<float>>> cache;
    std::lock_guard<std::mutex> guard(lock);
    if (auto found = cache[n].lock())
        return found;
    constexpr double kPi = 3.14159265358979323846;
    // The matrix holds n * n floats, for example 65536 for n = 256.
    auto m = std::make_shared<std::vector<float>>(static_cast<std::size_t>(n) * n);
    for (int t = 0; t < n; ++t)
        for (int k = 0; k < n; ++k)
            (*m)[static_cast<std::size_t>(t) * n + k] = static_cast<float>(std::cos(kPi / n * (t + 0.5) * (k + 0.5)));
    cache[n] = m;
    return m;
}

// Row by row, so the inner loop runs over the outputs and vectorises.
[[gnu::always_inline]] inline void DctIvRows(const float* in, int n, const float* c, float* out)
{
    std::fill(out, out + n, 0.0f);
    for (int t = 0; t < n; ++t) {
        const float v = in[t];
        const float* row = c + static_cast<std::size_t>(t) * n;
#pragma omp simd
        // The matrix is symmetric in t and k, so adding row t into every output gives the same
        // sums as walking columns.
        for (int k = 0; k < n; ++k)
            out[k] += v * row[k];
    }
}

void DctIvPlain(const float* in, int n, const float* c, float* out)
{
    DctIvRows(in, n, c, out);
}

// This is the same loop compiled for AVX2; DctIv picks it at run time only when HasAvx2 reports
// support.
[[gnu::target("avx2")]] void DctIvAvx2(const float* in, int n, const float* c, float* out)
{
    DctIvRows(in, n, c, out);
}

}  // namespace

CMdct::CMdct(int n)
    : m_n(n),
      m_window(2 * n),
      m_matrix(DctIvMatrix(n)),
      m_input(2 * n, 0.0f),
      m_overlap(n, 0.0f),
      m_work(2 * n),
      m_fold(n)
{
    constexpr double kPi = 3.14159265358979323846;
    std::vector<double> kernel(n);
    double total = 0.0;
    for (int j = 0; j < n; ++j) {
        double r = 2.0 * j / n - 1.0;
        kernel[j] = qv::audio::BesselI0(4.0 * kPi * std::sqrt(std::max(0.0, 1.0 - r * r)));
        total += kernel[j];
    }
    double run = 0.0;
    for (int i = 0; i < n; ++i) {
        run += kernel[i];
        // The window is the square root of the normalised running sum of the Kaiser kernel; at i =
        // n - 1 the sum is complete, so the two middle values are 1.
        m_window[i] = static_cast<float>(std::sqrt(run / total));
        m_window[2 * n - 1 - i] = m_window[i];
    }
}

void CMdct::DctIv(const float* in, float* out) const
{
    (qv::audio::HasAvx2() ? DctIvAvx2 : DctIvPlain)(in, m_n, m_matrix->data(), out);
}

void CMdct::Forward(const float* frame, float* coefs)
{
    const int n = m_n, h = n / 2;
    // Keeps the last 2n samples: the old second half moves down and the new frame fills the top
    // half.
    std::memmove(m_input.data(), m_input.data() + n, sizeof(float) * n);
    std::memcpy(m_input.data() + n, frame, sizeof(float) * n);
    const float* x = m_work.data();
    for (int t = 0; t < 2 * n; ++t)
        m_work[t] = m_input[t] * m_window[t];
    // Quarters a b c d become (-c reversed - d, a - b reversed).
    for (int t = 0; t < h; ++t) {
        m_fold[t] = -x[n + h - 1 - t] - x[n + h + t];
        m_fold[h + t] = x[t] - x[n - 1 - t];
    }
    DctIv(m_fold.data(), coefs);
}

void CMdct::Inverse(const float* coefs, float* out)
{
    const int n = m_n, h = n / 2;
    DctIv(coefs, m_fold.data());
    const float* v = m_fold.data();
    // The factor 2 / n undoes the n / 2 gain of applying the unnormalised DCT-IV twice.
    const float scale = 2.0f / n;
    // Unfold (v2, -v2 reversed, -v1 reversed, -v1), then window.
    for (int i = 0; i < h; ++i) {
        m_work[i] = v[h + i];
        m_work[h + i] = -v[n - 1 - i];
        m_work[n + i] = -v[h - 1 - i];
        m_work[n + h + i] = -v[i];
    }
    for (int t = 0; t < 2 * n; ++t)
        m_work[t] *= scale * m_window[t];
    // The first half is overlap-added onto the second half saved by the previous call, which is
    // why output lags input by one frame.
    for (int t = 0; t < n; ++t)
        out[t] = m_work[t] + m_overlap[t];
    std::memcpy(m_overlap.data(), m_work.data() + n, sizeof(float) * n);
}
