#pragma once
// Least-squares lattice in square-root (Givens rotation) form, one per subband, all of
// the same order and sharing one forgetting factor. Input: the far band sample; desired
// signal: the near band sample; output: the a-priori estimation error, i.e. the near
// band with the echo estimate removed. The state is kept stage by stage with the bands
// side by side, so each stage runs over all bands in one vectorisable loop.

#include <complex>
#include <vector>

class CQrdLattice {
public:
    using Complex = std::complex<float>;

    CQrdLattice(int bands, int order, float lambda);
    CQrdLattice(const CQrdLattice&) = delete;
    CQrdLattice& operator=(const CQrdLattice&) = delete;

    int Order() const { return m_order; }
    float Lambda() const { return m_lambda; }
    void SetLambda(float lambda);

    // One sample per band: far[b] input, near[b] desired; error[b] out.
    void Process(const Complex* far, const Complex* near, Complex* error);
    // Squared magnitude of stage m's regression coefficient in a band.
    float CoefficientPower(int band, int stage) const;

    // Where one stage's state lies in the arrays below.
    struct Stage {
        float *B, *F, *cb, *sbR, *sbI, *bpR, *bpI, *pfR, *pfI, *pbR, *pbI, *pjR, *pjI;
    };

private:
    // Arrays of order x bands, stage-major.
    struct Plane {
        std::vector<float> re, im;
        void Resize(std::size_t n) { re.assign(n, 0.0f), im.assign(n, 0.0f); }
    };

    int m_bands;
    int m_order;
    float m_lambda;
    float m_sqrtLambda;
    std::vector<float> m_backEnergy;  // sqrt backward prediction-error energy
    std::vector<float> m_fwdEnergy;   // sqrt forward prediction-error energy
    std::vector<float> m_cos;         // backward rotation of the last sample
    Plane m_sin;
    Plane m_backPrev;  // backward error of the last sample
    Plane m_fwdQ;      // rotated forward quantities
    Plane m_backQ;     // rotated backward quantities
    Plane m_jointQ;    // rotated joint-process quantities
    // Errors carried from stage to stage, one per band.
    Plane m_eta, m_beta, m_xi;
    std::vector<float> m_gamma;
    std::vector<Stage> m_stages;
};
