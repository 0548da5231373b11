#pragma once
// Figures that compare a G.722.1 decode with its input, for the coder's tests.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

namespace g7221test {

constexpr int kFrame = 320;
constexpr int kCodecDelay = 320;  // one frame of overlap

inline double Energy(const short* x, size_t n)
{
    double sum = 0;
    for (size_t i = 0; i < n; ++i)
        sum += double(x[i]) * x[i];
    return sum;
}

// The lag (0..maxLag) at which y best matches x delayed.
template <typename T>
int BestLag(const std::vector<short>& x, const std::vector<T>& y, int maxLag)
{
    double best = -1;
    int bestLag = 0;
    for (int lag = 0; lag <= maxLag; ++lag) {
        double xy = 0, yy = 0, xx = 0;
        for (size_t i = lag; i < y.size() && i - lag < x.size(); ++i) {
            xy += double(x[i - lag]) * y[i];
            yy += double(y[i]) * y[i];
            xx += double(x[i - lag]) * x[i - lag];
        }
        const double c = xy / std::sqrt(xx * yy + 1);
        if (c > best) {
            best = c;
            bestLag = lag;
        }
    }
    return bestLag;
}

// Mean of the per-frame SNRs (each limited to -10..50 dB) over the frames whose
// reference is no more than 40 dB below the loudest frame.
inline double SegmentalSnr(const std::vector<short>& reference, const std::vector<short>& test, int lag)
{
    const size_t frames = (test.size() - lag) / kFrame;
    double loudest = 0;
    for (size_t f = 0; f < frames; ++f)
        loudest = std::max(loudest, Energy(&reference[f * kFrame], kFrame));
    double sum = 0;
    int counted = 0;
    for (size_t f = 0; f < frames; ++f) {
        const double power = Energy(&reference[f * kFrame], kFrame);
        if (power < loudest * 1e-4 || power == 0)
            continue;
        double error = 0;
        for (int i = 0; i < kFrame; ++i) {
            const double d = double(reference[f * kFrame + i]) - test[f * kFrame + i + lag];
            error += d * d;
        }
        sum += std::clamp(10 * std::log10(power / (error + 1e-9)), -10.0, 50.0);
        ++counted;
    }
    return counted ? sum / counted : 0;
}

// Frequency (Hz, 10 Hz steps from 50 to 7,950) of the strongest component.
inline double PeakFrequency(const short* x, size_t n)
{
    double best = 0, bestHz = 0;
    for (int hz = 50; hz < 8000; hz += 10) {
        const double w = 2 * M_PI * hz / 16000.0;
        double re = 0, im = 0;
        for (size_t i = 0; i < n; ++i) {
            const double win = 0.5 - 0.5 * std::cos(2 * M_PI * i / (n - 1));
            re += win * x[i] * std::cos(w * i);
            im -= win * x[i] * std::sin(w * i);
        }
        const double power = re * re + im * im;
        if (power > best) {
            best = power;
            bestHz = hz;
        }
    }
    return bestHz;
}

}  // namespace g7221test
