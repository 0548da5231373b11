#include "media/codecs/G7221Categorizer.h"

#include <algorithm>

using namespace g7221;

namespace {

int RawCategory(int offset, int powerIndex)
{
    // An arithmetic shift (rounding down), as the standard computes it.
    return std::clamp((offset - powerIndex) >> 1, 0, kCategories - 1);
}

// The largest offset (in steps of 1 from -32 to 31) whose uniform categories are
// expected to need at least availableBits - 32 bits.
int FindOffset(const G7221Categorizer::Regions& powerIndex, int availableBits)
{
    int answer = -32;
    for (int delta = 32; delta > 0; delta >>= 1) {
        const int test = answer + delta;
        int bits = 0;
        for (int r = 0; r < kRegions; ++r)
            bits += kExpectedBits[RawCategory(test, powerIndex[r])];
        if (bits >= availableBits - 32)
            answer = test;
    }
    return answer;
}

}  // namespace

void G7221Categorizer::Categorize(int availableBits, const Regions& powerIndex, Regions* categories, Balances* balances)
{
    // Categories spend more than their expected bits at high rates; plan with fewer.
    if (availableBits > kFrameSamples)
        availableBits = kFrameSamples + (((availableBits - kFrameSamples) * 5) >> 3);

    const int offset = FindOffset(powerIndex, availableBits);
    Regions maxRate{}, minRate{};
    int expected = 0;
    for (int r = 0; r < kRegions; ++r) {
        maxRate[r] = minRate[r] = RawCategory(offset, powerIndex[r]);
        expected += kExpectedBits[maxRate[r]];
    }

    // Grow two sequences from the middle: regions made finer (towards rate control 0)
    // while the estimate is short of the budget, coarser while it is over.
    int maxBits = expected, minBits = expected;
    int maxPointer = kRateControlPossibilities, minPointer = kRateControlPossibilities;
    int order[2 * kRateControlPossibilities] = {};
    for (int j = 0; j < kRateControlPossibilities - 1; ++j) {
        if (maxBits + minBits <= 2 * availableBits) {
            int rawMin = 99, pick = -1;
            for (int r = 0; r < kRegions; ++r) {
                if (maxRate[r] <= 0)
                    continue;
                const int value = offset - powerIndex[r] - 2 * maxRate[r];
                if (value < rawMin) {
                    rawMin = value;
                    pick = r;
                }
            }
            if (pick < 0)
                break;  // every region already finest; cannot happen with real budgets
            order[--maxPointer] = pick;
            maxBits -= kExpectedBits[maxRate[pick]];
            --maxRate[pick];
            maxBits += kExpectedBits[maxRate[pick]];
        } else {
            int rawMax = -99, pick = -1;
            for (int r = kRegions - 1; r >= 0; --r) {
                if (minRate[r] >= kCategories - 1)
                    continue;
                const int value = offset - powerIndex[r] - 2 * minRate[r];
                if (value > rawMax) {
                    rawMax = value;
                    pick = r;
                }
            }
            if (pick < 0)
                break;
            order[minPointer++] = pick;
            minBits -= kExpectedBits[minRate[pick]];
            ++minRate[pick];
            minBits += kExpectedBits[minRate[pick]];
        }
    }
    *categories = maxRate;
    for (int j = 0; j < kRateControlPossibilities - 1; ++j)
        (*balances)[j] = order[maxPointer + j];
}
