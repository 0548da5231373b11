#pragma once
// Test signals and the comparison of a signal with what came back from a device path.

#include <vector>

std::vector<short> MakeTone(int rate, double hz, int samples, double amplitude = 8000.0);
// The same signal converted like a 48 kHz device edge converts it (our resampler).
std::vector<short> Convert(const std::vector<short>& in, int fromRate, int toRate);
// Signal-to-error ratio in dB of got against want, at the best shift of got within
// +-maxShift samples, over `span` samples from want's `from`.
double BestMatchDb(const std::vector<short>& want, const std::vector<short>& got, int from, int span, int maxShift);
// Of `count` stretches of `span` samples, one after the other from want's `from`, how many
// come back over 40 dB at their own best shift: a gap in got shifts only what follows it.
int CleanStretches(const std::vector<short>& want, const std::vector<short>& got, int from, int span, int count,
                   int maxShift);
