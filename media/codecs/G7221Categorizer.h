#pragma once
// Categorisation of the G.722.1 coder, run alike by the encoder and the decoder: from
// the quantised region powers and the bits left for coefficients it picks each region's
// category (0 finest .. 7 no bits) for the highest of the 16 rate-control settings, and
// the order in which the rate control coarsens regions one step at a time. Above 320
// bits it plans with a smaller budget, since categories spend more than their expected
// bits at high rates.

#include <array>

#include "media/codecs/G7221Tables.h"

class G7221Categorizer {
public:
    using Regions = std::array<int, g7221::kRegions>;
    using Balances = std::array<int, g7221::kRateControlPossibilities - 1>;

    // categories: for rate control 0; balances[i]: the region made one step coarser
    // when going from rate control i to i + 1.
    static void Categorize(int availableBits, const Regions& powerIndex, Regions* categories, Balances* balances);
};
