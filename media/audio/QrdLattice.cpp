#include "media/audio/QrdLattice.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float kEnergyFloor = 1e-12f;
constexpr float kGammaFloor = 1e-6f;

inline float Norm(std::complex<float> z) { return z.real() * z.real() + z.imag() * z.imag(); }

// a * b with plain arithmetic (no NaN recovery path).
inline std::complex<float> Mul(std::complex<float> a, std::complex<float> b)
{
    return {a.real() * b.real() - a.imag() * b.imag(), a.real() * b.imag() + a.imag() * b.real()};
}

// conj(a) * b
inline std::complex<float> MulConj(std::complex<float> a, std::complex<float> b)
{
    return {a.real() * b.real() + a.imag() * b.imag(), a.real() * b.imag() - a.imag() * b.real()};
}

}  // namespace

CQrdLattice::CQrdLattice(int bands, int order, float lambda)
    : m_bands(bands), m_order(order), m_lambda(lambda), m_sqrtLambda(std::sqrt(lambda)),
      m_backEnergy(bands * order), m_fwdEnergy(bands * order), m_cos(bands * order, 1.0f),
      m_sin(bands * order), m_backPrev(bands * order), m_fwdQ(bands * order), m_backQ(bands * order),
      m_jointQ(bands * order)
{
    // Small starting energies keep the first rotations defined; the prediction side
    // starts ten times lower so the early stages do not whiten on nothing.
    const float start = 1e-4f * std::sqrt(1.0f - lambda);
    std::fill(m_backEnergy.begin(), m_backEnergy.end(), start);
    std::fill(m_fwdEnergy.begin(), m_fwdEnergy.end(), 0.1f * start);
}

void CQrdLattice::SetLambda(float lambda)
{
    m_lambda = lambda;
    m_sqrtLambda = std::sqrt(lambda);
}

float CQrdLattice::CoefficientPower(int band, int stage) const
{
    const int i = band * m_order + stage;
    const float b = std::max(m_backEnergy[i], kEnergyFloor);
    return Norm(m_jointQ[i]) / (b * b);
}

void CQrdLattice::Process(const Complex* far, const Complex* near, Complex* error)
{
    for (int b = 0; b < m_bands; ++b)
        ProcessBand(b, far[b], near[b], &error[b]);
}

void CQrdLattice::ProcessBand(int band, Complex u, Complex d, Complex* error)
{
    const float sl = m_sqrtLambda, lam = m_lambda;
    const int base = band * m_order;
    float* B = &m_backEnergy[base];
    float* F = &m_fwdEnergy[base];
    float* cb = &m_cos[base];
    Complex* sb = &m_sin[base];
    Complex* bPrev = &m_backPrev[base];
    Complex* pf = &m_fwdQ[base];
    Complex* pb = &m_backQ[base];
    Complex* pj = &m_jointQ[base];

    Complex eta = u, beta = u, xi = d;
    float gamma = 1.0f;
    for (int m = 0; m < m_order; ++m) {
        // Joint-process stage: remove from xi what beta_m explains.
        const float bn = std::max(std::sqrt(lam * B[m] * B[m] + Norm(beta)), kEnergyFloor);
        const float c = sl * B[m] / bn;
        const Complex s = beta * (1.0f / bn);
        const Complex pjs = pj[m] * sl;
        const Complex xiNext = xi * c - Mul(s, pjs);
        pj[m] = pjs * c + MulConj(s, xi);
        gamma *= c;

        Complex etaNext, betaNext;
        if (m + 1 < m_order) {
            // Forward error of the next order, rotated by last sample's backward rotation.
            const Complex pfs = pf[m] * sl;
            etaNext = eta * cb[m] - Mul(sb[m], pfs);
            pf[m] = pfs * cb[m] + MulConj(sb[m], eta);
            // Backward error of the next order, rotated by this sample's forward rotation.
            const float fn = std::max(std::sqrt(lam * F[m] * F[m] + Norm(eta)), kEnergyFloor);
            const float cf = sl * F[m] / fn;
            const Complex sf = eta * (1.0f / fn);
            const Complex pbs = pb[m] * sl;
            betaNext = bPrev[m] * cf - Mul(sf, pbs);
            pb[m] = pbs * cf + MulConj(sf, bPrev[m]);
            F[m] = fn;
        }
        bPrev[m] = beta;
        cb[m] = c;
        sb[m] = s;
        B[m] = bn;
        eta = etaNext;
        beta = betaNext;
        xi = xiNext;
    }
    *error = xi * (1.0f / std::max(gamma, kGammaFloor));
}
