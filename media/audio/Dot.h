#pragma once
// The dot product of the correlation searches, inlined into each caller so that it is
// vectorised as wide as the caller is built for (with "omp simd": the order of the sum
// is the vectoriser's). Only for sources of this folder, which are built with
// -fopenmp-simd.

namespace qv::audio {

[[gnu::always_inline]] inline float Dot(const float* a, const float* b, int n)
{
    float c = 0.0f;
#pragma omp simd reduction(+ : c)
    for (int i = 0; i < n; ++i)
        c += a[i] * b[i];
    return c;
}

}  // namespace qv::audio
