#include "media/codecs/G7221Encoder.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "media/codecs/G7221Categorizer.h"

using namespace g7221;

namespace {

// Collects codes most significant bit first into 16-bit words; bits beyond the frame are
// dropped and the rest of the frame is filled with ones.
class WordWriter {
public:
    WordWriter(uint16_t* words, int count) : m_words(words), m_bitsLeft(count * 16)
    {
        std::fill(words, words + count, 0xFFFF);
    }
    void Put(uint32_t code, int bits)
    {
        for (int i = bits - 1; i >= 0 && m_bitsLeft > 0; --i, --m_bitsLeft, ++m_at) {
            if (!((code >> i) & 1))
                m_words[m_at / 16] &= static_cast<uint16_t>(~(0x8000u >> (m_at % 16)));
        }
    }

private:
    uint16_t* m_words;
    int m_bitsLeft;
    int m_at = 0;
};

struct RegionBits {
    uint32_t codes[kRegionSize];  // a code and its sign bits per vector
    uint8_t lengths[kRegionSize];
    int vectors = 0;
    int total = 0;
};

// Quantises and codes one region in a category 0..6.
void CodeRegion(const float* coefs, int powerIndex, int category, RegionBits* out)
{
    out->vectors = 0;
    out->total = 0;
    const VectorTable& table = kVectorTables[category];
    const int dim = kVectorDimension[category];
    const int maxBin = kMaxBin[category];
    const float scale = kStepSizeInverse[category] * kStandardDeviationInverse[powerIndex + kTableOffset];
    const float deadZone = kDeadZone[category];
    for (int v = 0; v < kVectorCount[category]; ++v) {
        int index = 0, signs = 0, nonZero = 0;
        for (int j = 0; j < dim; ++j) {
            const float x = *coefs++;
            int k = static_cast<int>(std::fabs(x) * scale + deadZone);
            if (k != 0) {
                ++nonZero;
                signs = (signs << 1) | (x > 0 ? 1 : 0);
                k = std::min(k, maxBin);
            }
            index = index * (maxBin + 1) + k;
        }
        const int length = table.bits[index] + nonZero;
        out->codes[out->vectors] =
            (static_cast<uint32_t>(table.codes[index]) << nonZero) | static_cast<uint32_t>(signs);
        out->lengths[out->vectors++] = static_cast<uint8_t>(length);
        out->total += length;
    }
}

}  // namespace

G7221Encoder::G7221Encoder(int bitRate) : m_bitsPerFrame(bitRate / 50) {}

bool G7221Encoder::Encode(const short* pcm, uint16_t* words)
{
    float samples[kFrameSamples];
    for (int i = 0; i < kFrameSamples; ++i)
        samples[i] = pcm[i];
    float coefs[kFrameSamples];
    m_mlt.Analyse(samples, coefs);
    for (float& c : coefs)
        c *= kCoefficientScale;

    // Region powers: mean square per region, quantised to 3 dB steps.
    G7221Categorizer::Regions power{};
    for (int r = 0; r < kRegions; ++r) {
        float sum = 0;
        for (int i = 0; i < kRegionSize; ++i)
            sum += coefs[r * kRegionSize + i] * coefs[r * kRegionSize + i];
        sum *= 1.0f / kRegionSize;
        const int above = static_cast<int>(std::upper_bound(std::begin(kPowerBoundary), std::end(kPowerBoundary), sum) -
                                           std::begin(kPowerBoundary));
        power[r] = above - kTableOffset;
    }
    // Raise valleys so that every rise to the next region fits the largest step.
    for (int r = kRegions - 2; r >= 0; --r)
        power[r] = std::max(power[r], power[r + 1] - kPowerDiffMax);
    // The first region's code 0 is left unused.
    power[0] = std::clamp(power[0], 1 - kFirstPowerBias, kMaxPowerIndex);
    for (int r = 1; r < kRegions; ++r)
        power[r] = std::clamp(power[r], kMinPowerIndex, kMaxPowerIndex);

    WordWriter writer(words, Words());
    writer.Put(static_cast<uint32_t>(power[0] + kFirstPowerBias), kFirstPowerBits);
    int envelopeBits = kFirstPowerBits;
    for (int r = 1; r < kRegions; ++r) {
        const int diff = std::max(power[r] - power[r - 1], kPowerDiffMin);
        power[r] = power[r - 1] + diff;
        const int level = diff - kPowerDiffMin;
        writer.Put(kPowerCodes[r][level], kPowerBits[r][level]);
        envelopeBits += kPowerBits[r][level];
    }

    const int available = m_bitsPerFrame - envelopeBits - kRateControlBits;
    G7221Categorizer::Regions category{};
    G7221Categorizer::Balances balances{};
    G7221Categorizer::Categorize(available, power, &category, &balances);

    // Start in the middle of the rate-control range, then move to the finest setting that
    // fits (or the coarsest one, whose overflow is cut off at the end of the frame).
    int control = 0;
    for (; control < kRateControlPossibilities / 2 - 1; ++control)
        ++category[balances[control]];
    RegionBits bits[kRegions] = {};
    int total = 0;
    auto code = [&](int r) {
        total -= bits[r].total;
        if (category[r] < kCodedCategories)
            CodeRegion(coefs + r * kRegionSize, power[r], category[r], &bits[r]);
        else
            bits[r].vectors = bits[r].total = 0;
        total += bits[r].total;
    };
    for (int r = 0; r < kRegions; ++r)
        code(r);
    while (total < available && control > 0) {
        --control;
        --category[balances[control]];
        code(balances[control]);
    }
    while (total > available && control < kRateControlPossibilities - 1) {
        ++category[balances[control]];
        code(balances[control]);
        ++control;
    }

    writer.Put(static_cast<uint32_t>(control), kRateControlBits);
    for (int r = 0; r < kRegions; ++r)
        for (int v = 0; v < bits[r].vectors; ++v)
            writer.Put(bits[r].codes[v], bits[r].lengths[v]);
    return total <= available;
}
