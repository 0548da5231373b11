/*
 * Turns a kbit/s request into an encoder plan by scanning kRateTable, ordered by falling
 * threshold, for the first row at or below the nominal rate. The last row's threshold of 0 catches
 * every non-negative rate. The arithmetic is done in long long, so kbit/s × 1000 is formed before
 * clamping to int.
 */
#include "media/devices/VideoRatePlan.h"

#include <algorithm>
#include <climits>

namespace {

struct RateRow {
    long long threshold;  // bit/s
    int frameRate;
    int quality;
};

const RateRow kRateTable[] = {
    {1536000, 20, 98}, {1024000, 20, 95}, {768000, 20, 90}, {512000, 18, 85}, {384000, 15, 85},
    {256000, 12, 85},  {128000, 8, 85},   {64000, 5, 85},   {32000, 3, 80},   {20000, 2, 75},
    {15000, 2, 70},    {10000, 1, 65},    {0, 1, 60},
};
constexpr int kNegativeRow = 3;  // a negative rate matches no row: the 512,000 row
constexpr long long kMaxSendBitRate = 2048000;

int ClampToInt(long long v)
{
    // Keeps the int fields defined when the bit/s value leaves int's range, e.g. above 2,147,483
    // kbit/s.
    return static_cast<int>(std::clamp<long long>(v, INT_MIN, INT_MAX));
}

}  // namespace

VideoRatePlan PlanVideoBitRate(int kbitPerSecond)
{
    const long long nominal = static_cast<long long>(kbitPerSecond) * 1000;
    // Only a negative request matches no row and keeps this default.
    const RateRow* row = &kRateTable[kNegativeRow];
    for (const auto& r : kRateTable)
        if (r.threshold <= nominal) {
            row = &r;
            break;
        }
    VideoRatePlan plan;
    plan.nominalBitRate = ClampToInt(nominal);
    // 80 % in whole numbers: the same truncation without floating-point error.
    plan.encoderBitRate = ClampToInt(std::max<long long>(nominal * 4 / 5, 1000));
    plan.frameRate = row->frameRate;
    // E.g. 300 kbit/s gives 300,000 bit/s and the 256,000 row: 12 frames/s, quality 85 × 4 / 5 =
    // 68, and an encoder rate of 240,000 bit/s.
    plan.quality = row->quality * 4 / 5;
    return plan;
}

int MaxSendBitRate(int kbitPerSecond)
{
    const long long rate = static_cast<long long>(kbitPerSecond) * 1000;
    if (rate == 0 || rate > kMaxSendBitRate)
        return static_cast<int>(kMaxSendBitRate);
    return static_cast<int>(rate);
}
