/*
 * MakeTone, Convert and the two comparisons make and check test signals: a tone is made at one
 * rate, converted with the product's CResampler to stand for what a device path should return, and
 * then matched against what came back. BestMatchDb slides the returned samples over a range of
 * shifts and keeps the best signal-to-error ratio, and CleanStretches counts how many stretches in
 * a row pass 40 dB.
 */
#include "media/sound/tests/Tone.h"

#include <cmath>
#include <numeric>

#include "media/audio/Resampler.h"

std::vector<short> MakeTone(int rate, double hz, int samples, double amplitude)
{
    // Each sample is amplitude·sin(2π·hz·i/rate), rounded. At 16000 Hz and 440 Hz, a period is
    // about 36.4 samples. The default amplitude of 8000 stays well inside the short range.
    std::vector<short> out(static_cast<std::size_t>(samples));
    for (int i = 0; i < samples; ++i)
        out[static_cast<std::size_t>(i)] =
            static_cast<short>(std::lround(amplitude * std::sin(2 * M_PI * hz * i / rate)));
    return out;
}

std::vector<short> Convert(const std::vector<short>& in, int fromRate, int toRate)
{
    // The rates are reduced by their gcd. For 16000 to 48000, m is 1 and l is 3, so each input
    // sample gives three output samples. For 48000 to 16000, 10 input samples make 3 whole
    // periods: only 9 are converted, and 3 come out.
    const int g = std::gcd(fromRate, toRate);
    const std::size_t m = static_cast<std::size_t>(fromRate / g);
    const std::size_t l = static_cast<std::size_t>(toRate / g);
    const std::size_t periods = in.size() / m;
    std::vector<short> out(periods * l);
    CResampler converter(static_cast<double>(toRate) / fromRate, 1);
    converter.do_resample(in.data(), static_cast<std::uint32_t>(periods * m), out.data(), static_cast<int>(out.size()));
    return out;
}

double BestMatchDb(const std::vector<short>& want, const std::vector<short>& got, int from, int span, int maxShift)
{
    // This stays at -1000 when no shift keeps the whole span inside both vectors, or when want is
    // all zero there.
    double best = -1000.0;
    for (int shift = -maxShift; shift <= maxShift; ++shift) {
        double signal = 0.0;
        double error = 0.0;
        bool inside = true;
        for (int i = from; i < from + span && inside; ++i) {
            const int j = i + shift;
            // A shift that would read outside either vector is dropped whole, not scored on part
            // of the span.
            if (i < 0 || j < 0 || i >= static_cast<int>(want.size()) || j >= static_cast<int>(got.size())) {
                inside = false;
                break;
            }
            const double w = want[static_cast<std::size_t>(i)];
            const double d = w - got[static_cast<std::size_t>(j)];
            signal += w * w;
            error += d * d;
        }
        if (inside && signal > 0.0)
            best = std::max(best, 10.0 * std::log10(signal / std::max(error, 1e-9)));
    }
    return best;
}

int CleanStretches(const std::vector<short>& want, const std::vector<short>& got, int from, int span, int count,
                   int maxShift)
{
    int clean = 0;
    for (int i = 0; i < count; ++i)
        clean += BestMatchDb(want, got, from + i * span, span, maxShift) > 40.0;
    return clean;
}
