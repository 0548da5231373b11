#include "media/codecs/G7221Decoder.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>

#include "media/codecs/G7221Categorizer.h"

using namespace g7221;

namespace {

// The standard's fixed-point decoder truncates its inverse transform's output, which
// lowers it by about one unit; taking the same off keeps quiet passages as close to
// its output as its own rounding allows.
constexpr float kInverseBias = 1.0f;

// Noise fill of a region, in units of its standard deviation, for categories 5, 6, 7.
constexpr float kNoiseFill[3] = {0.176777f, 0.25f, 0.707107f};

class WordReader {
public:
    WordReader(const uint16_t* words, int count) : m_words(words), m_left(count * 16) {}
    int Left() const { return m_left; }
    // One bit; callers check Left() first.
    int Bit()
    {
        const int bit = (m_words[m_at / 16] >> (15 - m_at % 16)) & 1;
        ++m_at;
        --m_left;
        return bit;
    }
    int Bits(int count)
    {
        int value = 0;
        while (count-- > 0)
            value = (value << 1) | Bit();
        return value;
    }

private:
    const uint16_t* m_words;
    int m_left;
    int m_at = 0;
};

// Follows a decoder tree; -1 when the frame ends first.
int Walk(WordReader& in, const int16_t (*tree)[2])
{
    int node = 0;
    do {
        if (in.Left() <= 0)
            return -1;
        node = tree[node][in.Bit()];
    } while (node > 0);
    return -node;
}

}  // namespace

G7221Decoder::G7221Decoder(int bitRate) : m_bitsPerFrame(bitRate / 50) {}

int16_t G7221Decoder::Random()
{
    int16_t word = static_cast<int16_t>(static_cast<uint16_t>(m_seed[0] + m_seed[3]));
    if (word & 0x8000)
        word = static_cast<int16_t>(word + 1);
    m_seed[3] = m_seed[2];
    m_seed[2] = m_seed[1];
    m_seed[1] = m_seed[0];
    m_seed[0] = word;
    return word;
}

void G7221Decoder::NoiseFill(float* region, float level, bool zerosOnly)
{
    // One random word per half region, a sign bit per coefficient filled.
    for (int half = 0; half < 2; ++half) {
        int bits = Random();
        for (int j = 0; j < kRegionSize / 2; ++j) {
            float& c = region[half * kRegionSize / 2 + j];
            if (zerosOnly && c != 0)
                continue;
            c = (bits & 1) ? level : -level;
            bits >>= 1;
        }
    }
}

bool G7221Decoder::Parse(const uint16_t* words, float* coefs)
{
    WordReader in(words, Words());
    bool error = false;

    G7221Categorizer::Regions power{};
    power[0] = in.Bits(kFirstPowerBits) - kFirstPowerBias;
    for (int r = 1; r < kRegions; ++r) {
        const int level = Walk(in, kPowerTree[r]);
        if (level < 0)
            return false;
        power[r] = power[r - 1] + level + kPowerDiffMin;
    }
    for (int r = 0; r < kRegions; ++r) {
        if (power[r] < kMinPowerIndex || power[r] > kMaxPowerIndex) {
            // Out of range only through bit errors; keep the tables in reach.
            error = true;
            power[r] = std::clamp(power[r], kMinPowerIndex, kMaxPowerIndex);
        }
    }
    if (in.Left() < kRateControlBits)
        return false;
    const int control = in.Bits(kRateControlBits);

    G7221Categorizer::Regions category{};
    G7221Categorizer::Balances balances{};
    G7221Categorizer::Categorize(in.Left(), power, &category, &balances);
    for (int i = 0; i < control; ++i)
        ++category[balances[i]];

    bool ranOut = false;
    for (int r = 0; r < kRegions; ++r) {
        float* out = coefs + r * kRegionSize;
        const float deviation = kStandardDeviation[power[r] + kTableOffset];
        int cat = ranOut ? kCategories - 1 : category[r];
        if (cat < kCodedCategories) {
            const VectorTable& table = kVectorTables[cat];
            const int dim = kVectorDimension[cat];
            const int base = kMaxBin[cat] + 1;
            float* at = out;
            for (int v = 0; v < kVectorCount[cat] && !ranOut; ++v) {
                const int index = Walk(in, table.tree);
                if (index < 0) {
                    ranOut = true;
                    break;
                }
                int bins[5] = {};
                int nonZero = 0;
                for (int j = dim - 1, rest = index; j >= 0; --j, rest /= base) {
                    bins[j] = rest % base;
                    if (bins[j])
                        ++nonZero;
                }
                if (in.Left() < nonZero) {
                    ranOut = true;
                    break;
                }
                const int signs = in.Bits(nonZero);
                int bit = nonZero - 1;
                for (int j = 0; j < dim; ++j) {
                    float value = deviation * kCentroid[cat][bins[j]];
                    if (bins[j]) {
                        if (!((signs >> bit) & 1))
                            value = -value;
                        --bit;
                    }
                    *at++ = value;
                }
            }
            if (ranOut) {
                // What is left of the frame is noise at the regions' powers.
                cat = kCategories - 1;
            } else if (cat >= 5) {
                NoiseFill(out, deviation * kNoiseFill[cat - 5], true);
            }
        }
        if (cat == kCategories - 1)
            NoiseFill(out, deviation * kNoiseFill[2], false);
    }
    std::fill(coefs + kCodedCoefficients, coefs + kFrameSamples, 0.0f);

    // A whole frame at a rate control short of the coarsest is never cut off, and the
    // encoder pads with ones only.
    if (ranOut) {
        if (control < kRateControlPossibilities - 1)
            error = true;
    } else {
        while (in.Left() > 0)
            if (in.Bit() == 0)
                error = true;
    }
    return !error;
}

bool G7221Decoder::Decode(const uint16_t* words, short* pcm)
{
    float coefs[kFrameSamples];
    const bool good = words && Parse(words, coefs);
    if (good) {
        std::memcpy(m_lastGood.data(), coefs, sizeof coefs);
    } else {
        std::memcpy(coefs, m_lastGood.data(), sizeof coefs);
        m_lastGood.fill(0.0f);
    }
    for (float& c : coefs)
        c *= 1.0f / kCoefficientScale;
    float samples[kFrameSamples];
    // Truncating zero leaves it zero: a silent frame stays silent.
    const bool silent = std::all_of(std::begin(coefs), std::end(coefs), [](float c) { return c == 0; });
    m_mlt.Synthesise(coefs, samples, silent ? 0.0f : kInverseBias);
    for (int i = 0; i < kFrameSamples; ++i)
        pcm[i] = static_cast<short>(std::lrint(std::clamp(samples[i], -32768.0f, 32767.0f)));
    return good;
}
