#pragma once
// Picture-size changes that the media engine asks for on its own thread, each carried by
// value and applied on the UI thread once its short delay has passed. Push may be called
// on any thread; the rest on the UI thread.

#include <cstdint>
#include <mutex>
#include <vector>

#include "platform/Clock.h"
#include "platform/WinTypes.h"

class CVideoSizeChanges {
public:
    struct Change {
        WORD mediaId;
        int sizeType;
    };
    static constexpr std::uint32_t kDelayMs = 10;

    explicit CVideoSizeChanges(qv::IClock& clock) : m_clock(clock) {}

    void Push(WORD mediaId, int sizeType);
    // The changes whose delay has passed, in the order they came.
    std::vector<Change> TakeDue();
    // Milliseconds until the next change is due (0 when one is); -1 when none waits.
    int NextDueIn();

private:
    struct Pending {
        Change change;
        std::uint32_t due;
    };
    qv::IClock& m_clock;
    std::mutex m_lock;
    std::vector<Pending> m_pending;  // m_lock
};
