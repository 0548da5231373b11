#pragma once
// MDCT of n new samples per frame (transform length 2n, 50 % overlap) with a
// Kaiser-Bessel-derived window (alpha 4); the inverse overlap-adds, so a signal passed
// through both comes back one frame late.

#include <memory>
#include <vector>

class CMdct {
public:
    explicit CMdct(int n);
    int Size() const { return m_n; }
    // Takes n new samples, gives n coefficients of the last 2n samples.
    void Forward(const float* frame, float* coefs);
    // Takes n coefficients, gives n finished output samples.
    void Inverse(const float* coefs, float* out);
    const std::vector<float>& Window() const { return m_window; }

private:
    int m_n;
    std::vector<float> m_window;  // 2n
    // Both directions fold the 2n-point transform into an n-point DCT-IV, whose
    // n x n cosine matrix is shared by every transform of the same size.
    void DctIv(const float* in, float* out) const;

    std::shared_ptr<const std::vector<float>> m_matrix;
    std::vector<float> m_input;    // last 2n samples
    std::vector<float> m_overlap;  // second half of the last inverse
    std::vector<float> m_work;
    std::vector<float> m_fold;
};
