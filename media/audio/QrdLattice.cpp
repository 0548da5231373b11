#include "media/audio/QrdLattice.h"

#include <algorithm>
#include <cmath>

#include "media/audio/AudioMath.h"

namespace {
constexpr float kEnergyFloor = 1e-12f;
constexpr float kGammaFloor = 1e-6f;

// Givens rotation (c, s) of an error x against the stored quantity q (already scaled by
// sqrt(lambda)): x becomes c x - s q, q becomes c q + conj(s) x.
inline void Rotate(float c, float sr, float si, float& xr, float& xi, float& qr, float& qi)
{
    const float ar = xr, ai = xi;
    xr = c * ar - (sr * qr - si * qi);
    xi = c * ai - (sr * qi + si * qr);
    const float br = qr, bi = qi;
    qr = c * br + (sr * ar + si * ai);
    qi = c * bi + (sr * ai - si * ar);
}

// The new square-root energy from the old one and an error: sqrt(lambda E^2 + |e|^2).
inline float Energy(float lam, float old, float er, float ei)
{
    const float e2 = lam * old * old + er * er + ei * ei;
    return std::sqrt(e2 > kEnergyFloor * kEnergyFloor ? e2 : kEnergyFloor * kEnergyFloor);
}

using StageState = CQrdLattice::Stage;

// One stage over all bands. The last stage only estimates; the others also produce the
// prediction errors of the next order.
template <bool kPredict>
[[gnu::always_inline]] inline void RunStage(const StageState& s, int nb, float lam, float sl, float* etaR, float* etaI,
                                            float* betaR, float* betaI, float* xiR, float* xiI, float* gamma)
{
    float* B = s.B;
    float* F = s.F;
    float* cb = s.cb;
    float* sbR = s.sbR;
    float* sbI = s.sbI;
    float* bpR = s.bpR;
    float* bpI = s.bpI;
    float* pfR = s.pfR;
    float* pfI = s.pfI;
    float* pbR = s.pbR;
    float* pbI = s.pbI;
    float* pjR = s.pjR;
    float* pjI = s.pjI;
#pragma omp simd
    for (int b = 0; b < nb; ++b) {
        const float br = betaR[b], bi = betaI[b];
        const float er = etaR[b], ei = etaI[b];
        // Joint process: remove from xi what this stage's backward error explains.
        const float bn = Energy(lam, B[b], br, bi);
        const float inv = 1.0f / bn;
        const float c = sl * B[b] * inv;
        const float sr = br * inv, si = bi * inv;
        float qr = pjR[b] * sl, qi = pjI[b] * sl;
        Rotate(c, sr, si, xiR[b], xiI[b], qr, qi);
        pjR[b] = qr;
        pjI[b] = qi;
        gamma[b] *= c;
        if constexpr (kPredict) {
            // Forward error of the next order, by the last sample's backward rotation.
            float nr = er, ni = ei;
            float fr = pfR[b] * sl, fi = pfI[b] * sl;
            Rotate(cb[b], sbR[b], sbI[b], nr, ni, fr, fi);
            etaR[b] = nr;
            etaI[b] = ni;
            pfR[b] = fr;
            pfI[b] = fi;
            // Backward error of the next order, by this sample's forward rotation.
            const float fnew = Energy(lam, F[b], er, ei);
            const float finv = 1.0f / fnew;
            float pr = bpR[b], pi = bpI[b];
            float gr = pbR[b] * sl, gi = pbI[b] * sl;
            Rotate(sl * F[b] * finv, er * finv, ei * finv, pr, pi, gr, gi);
            betaR[b] = pr;
            betaI[b] = pi;
            pbR[b] = gr;
            pbI[b] = gi;
            F[b] = fnew;
        }
        bpR[b] = br;
        bpI[b] = bi;
        cb[b] = c;
        sbR[b] = sr;
        sbI[b] = si;
        B[b] = bn;
    }
}

// The errors carried from stage to stage, one per band.
struct Carried {
    float *etaR, *etaI, *betaR, *betaI, *xiR, *xiI, *gamma;
};

[[gnu::always_inline]] inline void RunAll(const StageState* stages, int order, int nb, float lam, float sl,
                                          const Carried& c)
{
    for (int m = 0; m + 1 < order; ++m)
        RunStage<true>(stages[m], nb, lam, sl, c.etaR, c.etaI, c.betaR, c.betaI, c.xiR, c.xiI, c.gamma);
    RunStage<false>(stages[order - 1], nb, lam, sl, c.etaR, c.etaI, c.betaR, c.betaI, c.xiR, c.xiI, c.gamma);
}

void RunPlain(const StageState* stages, int order, int nb, float lam, float sl, const Carried& c)
{
    RunAll(stages, order, nb, lam, sl, c);
}

[[gnu::target("avx2")]] void RunAvx2(const StageState* stages, int order, int nb, float lam, float sl, const Carried& c)
{
    RunAll(stages, order, nb, lam, sl, c);
}

}  // namespace

CQrdLattice::CQrdLattice(int bands, int order, float lambda)
    : m_bands(bands), m_order(order), m_lambda(lambda), m_sqrtLambda(std::sqrt(lambda))
{
    const std::size_t n = static_cast<std::size_t>(bands) * order;
    // Small starting energies keep the first rotations defined; the prediction side
    // starts ten times lower so the early stages do not whiten on nothing.
    const float start = 1e-4f * std::sqrt(1.0f - lambda);
    m_backEnergy.assign(n, start);
    m_fwdEnergy.assign(n, 0.1f * start);
    m_cos.assign(n, 1.0f);
    for (Plane* p : {&m_sin, &m_backPrev, &m_fwdQ, &m_backQ, &m_jointQ})
        p->Resize(n);
    for (Plane* p : {&m_eta, &m_beta, &m_xi})
        p->Resize(bands);
    m_gamma.assign(bands, 1.0f);
    for (int m = 0; m < order; ++m) {
        const std::size_t o = static_cast<std::size_t>(m) * bands;
        m_stages.push_back({&m_backEnergy[o], &m_fwdEnergy[o], &m_cos[o], &m_sin.re[o], &m_sin.im[o], &m_backPrev.re[o],
                            &m_backPrev.im[o], &m_fwdQ.re[o], &m_fwdQ.im[o], &m_backQ.re[o], &m_backQ.im[o],
                            &m_jointQ.re[o], &m_jointQ.im[o]});
    }
}

void CQrdLattice::SetLambda(float lambda)
{
    m_lambda = lambda;
    m_sqrtLambda = std::sqrt(lambda);
}

float CQrdLattice::CoefficientPower(int band, int stage) const
{
    const std::size_t i = static_cast<std::size_t>(stage) * m_bands + band;
    const float b = std::max(m_backEnergy[i], kEnergyFloor);
    return (m_jointQ.re[i] * m_jointQ.re[i] + m_jointQ.im[i] * m_jointQ.im[i]) / (b * b);
}

void CQrdLattice::Process(const Complex* far, const Complex* near, Complex* error)
{
    const int nb = m_bands;
    const float sl = m_sqrtLambda, lam = m_lambda;
    float* etaR = m_eta.re.data();
    float* etaI = m_eta.im.data();
    float* betaR = m_beta.re.data();
    float* betaI = m_beta.im.data();
    float* xiR = m_xi.re.data();
    float* xiI = m_xi.im.data();
    float* gamma = m_gamma.data();
    for (int b = 0; b < nb; ++b) {
        etaR[b] = betaR[b] = far[b].real();
        etaI[b] = betaI[b] = far[b].imag();
        xiR[b] = near[b].real();
        xiI[b] = near[b].imag();
        gamma[b] = 1.0f;
    }
    const Carried carried{etaR, etaI, betaR, betaI, xiR, xiI, gamma};
    if (m_order > 0)
        (qv::audio::HasAvx2() ? RunAvx2 : RunPlain)(m_stages.data(), m_order, nb, lam, sl, carried);
    for (int b = 0; b < nb; ++b) {
        const float g = 1.0f / std::max(gamma[b], kGammaFloor);
        error[b] = Complex(xiR[b] * g, xiI[b] * g);
    }
}
