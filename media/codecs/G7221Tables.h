#pragma once
// Constants and tables of the G.722.1 coder (7 kHz mode). The tables are generated into
// G7221Tables.cpp by tools/g7221_tables.py from data/g7221-tables.txt.

#include <cstdint>

namespace g7221 {

constexpr int kFrameSamples = 320;  // 20 ms at 16 kHz, also the transform length
constexpr int kRegions = 14;        // coded regions; coefficients 280..319 stay zero
constexpr int kRegionSize = 20;
constexpr int kCodedCoefficients = kRegions * kRegionSize;
constexpr int kPowerLevels = 24;  // differential region power steps -12..11
constexpr int kPowerDiffMin = -12;
constexpr int kPowerDiffMax = 11;
constexpr int kFirstPowerBits = 5;  // the first region's power is sent as a plain 5-bit number
constexpr int kFirstPowerBias = 7;  // ... plus this bias, so that 1..31 covers the useful range
constexpr int kCategories = 8;
constexpr int kCodedCategories = 7;  // category 7 sends no coefficient bits
constexpr int kMaxBins = 16;
constexpr int kRateControlBits = 4;
constexpr int kRateControlPossibilities = 16;
constexpr int kTableOffset = 24;  // index 0 of the power tables is region power index -24
constexpr int kPowerTableSize = 64;
constexpr int kMinPowerIndex = -15;  // range of a coded region power index
constexpr int kMaxPowerIndex = 24;
// Coefficients are coded at this scale of the orthonormal transform, 2^-4.5: the region
// power indices then mean what the standard's decoder makes of them.
constexpr float kCoefficientScale = 0.0441941738f;

extern const int16_t kPowerBits[kRegions][kPowerLevels];
extern const uint16_t kPowerCodes[kRegions][kPowerLevels];
// Decoder trees: a positive entry is the next node, zero or a negative entry is the
// negated leaf value.
extern const int16_t kPowerTree[kRegions][kPowerLevels - 1][2];

extern const float kCentroid[kCodedCategories][kMaxBins];
extern const int16_t kExpectedBits[kCategories];
extern const int16_t kVectorDimension[kCategories];
extern const int16_t kVectorCount[kCategories];
extern const int16_t kMaxBin[kCategories];
extern const float kStepSizeInverse[kCategories];
extern const float kDeadZone[kCategories];
extern const float kStandardDeviation[kPowerTableSize];
extern const float kStandardDeviationInverse[kPowerTableSize];
extern const float kPowerBoundary[kPowerTableSize - 1];

// Huffman code of the vectors of one category, indexed by the vector's index (the bins
// of its coefficients as digits in base max_bin + 1, first coefficient most significant).
struct VectorTable {
    const int16_t* bits;
    const uint16_t* codes;
    const int16_t (*tree)[2];
    int size;
    int nodes;
};
extern const VectorTable kVectorTables[kCodedCategories];

}  // namespace g7221
