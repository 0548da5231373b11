#pragma once
// Least-squares lattice in square-root (Givens rotation) form, one per subband, all of
// the same order and sharing one forgetting factor. Input: the far band sample; desired
// signal: the near band sample; output: the a-priori estimation error, i.e. the near
// band with the echo estimate removed.

#include <complex>
#include <vector>

class CQrdLattice {
public:
    using Complex = std::complex<float>;

    CQrdLattice(int bands, int order, float lambda);

    int Order() const { return m_order; }
    float Lambda() const { return m_lambda; }
    void SetLambda(float lambda);

    // One sample per band: far[b] input, near[b] desired; error[b] out.
    void Process(const Complex* far, const Complex* near, Complex* error);
    // Squared magnitude of stage m's regression coefficient in a band.
    float CoefficientPower(int band, int stage) const;

private:
    void ProcessBand(int band, Complex u, Complex d, Complex* error);

    int m_bands;
    int m_order;
    float m_lambda;
    float m_sqrtLambda;
    // Per band and stage, band-major.
    std::vector<float> m_backEnergy;   // sqrt backward prediction-error energy
    std::vector<float> m_fwdEnergy;    // sqrt forward prediction-error energy
    std::vector<float> m_cos;          // backward rotation of the last sample
    std::vector<Complex> m_sin;
    std::vector<Complex> m_backPrev;   // backward error of the last sample
    std::vector<Complex> m_fwdQ;       // rotated forward quantities
    std::vector<Complex> m_backQ;      // rotated backward quantities
    std::vector<Complex> m_jointQ;     // rotated joint-process quantities
};
