/*
 * Numeric helpers for the audio stages. Two tables, one for the log-spectral-amplitude term and
 * one for the logistic curve, are each built on first use through a function-local static. The
 * decay factor and the Bessel series are computed directly on each call.
 */
#include "media/audio/AudioMath.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace qv::audio {

namespace {

constexpr int kLsaPoints = 258;
constexpr double kLsaLow = 1e-20;
constexpr double kLsaHigh = 13.41935;

// E1(v) by its series for small v and a continued fraction for large v.
double ExpIntegral(double v)
{
    if (v < 1.0) {
        const double euler = 0.57721566490153286;
        double sum = 0.0, term = 1.0;
        for (int k = 1; k < 200; ++k) {
            // After k steps term is (-v)^k / k!, so sum is the series part of E1 beyond -γ - ln v;
            // it stops once a step no longer changes the sum noticeably.
            term *= -v / k;
            double add = -term / k;
            sum += add;
            if (std::fabs(add) < 1e-18 * std::fabs(sum))
                break;
        }
        return -euler - std::log(v) + sum;
    }
    // Lentz's method for e^-v * 1/(v+1-1/(v+3-4/(v+5-...))).
    double b = v + 1.0, c = 1e300, d = 1.0 / b, h = d;
    for (int i = 1; i < 300; ++i) {
        double a = -static_cast<double>(i) * i;
        b += 2.0;
        d = 1.0 / (a * d + b);
        c = b + a / c;
        double del = c * d;
        h *= del;
        if (std::fabs(del - 1.0) < 1e-15)
            break;
    }
    return h * std::exp(-v);
}

struct LsaTable {
    std::array<double, kLsaPoints> v{};
    std::array<double, kLsaPoints> l{};
    LsaTable()
    {
        // Log-spaced breakpoints between the two end values.
        const double lo = std::log(kLsaLow), hi = std::log(kLsaHigh);
        for (int i = 0; i < kLsaPoints; ++i) {
            v[i] = std::exp(lo + (hi - lo) * i / (kLsaPoints - 1));
            l[i] = std::exp(ExpIntegral(v[i]) / 2.0);
        }
        // The last point is set to the end value exactly, so LsaTerm's range check and the table
        // agree despite rounding in exp and log.
        v[kLsaPoints - 1] = kLsaHigh;
        l[kLsaPoints - 1] = 1.0;
        l[0] = 7493063168.0;
    }
};

const LsaTable& Lsa()
{
    static const LsaTable table;
    return table;
}

struct LogisticTable {
    std::array<float, 100> s{};
    LogisticTable()
    {
        for (int i = 0; i < 100; ++i)
            s[i] = static_cast<float>(1.0 / (1.0 + std::exp(-(i - 15) / 5.0)));
    }
};

}  // namespace

float Logistic(int i)
{
    static const LogisticTable table;
    return table.s[std::clamp(i, 0, 99)];
}

double DecayFactor(double rate, double seconds)
{
    // The factor f satisfies f^(rate·seconds) = 0.01; a rate of 100 over one second gives about
    // 0.955.
    return std::pow(0.01, 1.0 / (rate * seconds));
}

double BesselI0(double x)
{
    double sum = 1.0, term = 1.0;
    for (int k = 1; k < 500; ++k) {
        // term is (x/2)^k / k!, and I0 sums its squares; x = 0 gives 1.
        term *= (x / 2.0) / k;
        double sq = term * term;
        sum += sq;
        if (sq <= 1e-16 * sum)
            break;
    }
    return sum;
}

double LsaTerm(double v)
{
    const auto& t = Lsa();
    if (v >= kLsaHigh)
        return 1.0;
    if (v <= kLsaLow)
        return t.l[0];
    // Here v lies strictly between the end values, so upper_bound returns an index from 1 to 257
    // and both neighbours exist.
    auto it = std::upper_bound(t.v.begin(), t.v.end(), v);
    std::size_t i = static_cast<std::size_t>(it - t.v.begin());
    double f = (v - t.v[i - 1]) / (t.v[i] - t.v[i - 1]);
    return t.l[i - 1] + f * (t.l[i] - t.l[i - 1]);
}

}  // namespace qv::audio
