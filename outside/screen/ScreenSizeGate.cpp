/*
 * Rate-limits key pictures that change the view's size with a token bucket. m_changes holds up to
 * kBurst changes, and Refill adds one for each kRefillMs since m_refilledAt. Admit spends one per
 * size change and marks a refusal, and WantsKeyPicture reports once when a refused change can be
 * spent.
 */
#include "outside/screen/ScreenSizeGate.h"

#include "outside/screen/ScreenFormat.h"
#include "platform/Clock.h"
#include "platform/LittleEndian.h"

void CScreenSizeGate::Reset()
{
    m_changes = kBurst;
    m_started = false;
    m_refused = false;
}

void CScreenSizeGate::Refill(std::uint32_t nowMs)
{
    // The first use only starts the clock; the bucket is already full.
    if (!m_started) {
        m_started = true;
        m_refilledAt = nowMs;
        return;
    }
    const std::int32_t elapsed = qv::TickDiff(nowMs, m_refilledAt);
    // A clock that went backwards restarts the interval without adding changes.
    if (elapsed < 0) {
        m_refilledAt = nowMs;
        return;
    }
    const auto earned = static_cast<std::uint32_t>(elapsed) / kRefillMs;
    if (earned == 0)
        return;
    // A full bucket drops the spare time; otherwise the rest carries over. With 0 changes and 1500
    // ms elapsed, one change is added and m_refilledAt moves 1000 ms, keeping 500 ms toward the
    // next.
    if (m_changes + static_cast<long long>(earned) >= kBurst) {
        m_changes = kBurst;
        m_refilledAt = nowMs;
    } else {
        m_changes += static_cast<int>(earned);
        m_refilledAt += earned * kRefillMs;
    }
}

bool CScreenSizeGate::Admit(std::uint16_t id, const std::uint8_t* record, std::size_t length, int width, int height,
                            std::uint32_t nowMs)
{
    // Only a key picture sets the size; the decoder drops the others unless they match.
    if (id != kScreenRecordKey || record == nullptr || length < kScreenRecordHead)
        return true;
    const int newWidth = qv::GetLe16(record + 1);
    const int newHeight = qv::GetLe16(record + 3);
    // Sizes over the live limit are refused whatever the rate, without setting m_refused.
    if (newWidth > kMaxLiveWidth || newHeight > kMaxLiveHeight)
        return false;
    if (newWidth == width && newHeight == height)
        return true;
    Refill(nowMs);
    if (m_changes == 0) {
        m_refused = true;
        return false;
    }
    --m_changes;
    return true;
}

bool CScreenSizeGate::WantsKeyPicture(std::uint32_t nowMs)
{
    if (!m_refused)
        return false;
    Refill(nowMs);
    if (m_changes == 0)
        return false;
    m_refused = false;
    return true;
}
