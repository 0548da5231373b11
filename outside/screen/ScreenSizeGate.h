#pragma once
// Keeps a live screen view's pictures bounded: the view decodes pictures of at most
// kMaxLiveWidth x kMaxLiveHeight, and their size may change only so often, so that a
// sender's tiny key records cannot make a viewer allocate and fill hundreds of megabytes
// again and again. A size change over the rate is refused; once a change may be spent
// again, WantsKeyPicture says so once, and the view asks for a whole picture.

#include <cstddef>
#include <cstdint>

class CScreenSizeGate {
public:
    static constexpr int kMaxLiveWidth = 4096;
    static constexpr int kMaxLiveHeight = 4096;
    static constexpr int kBurst = 2;                  // size changes that may come at once
    static constexpr std::uint32_t kRefillMs = 1000;  // and one more after each such time

    // True when the record may go to the decoder. width and height: the picture the
    // decoder holds (0 x 0 while none).
    bool Admit(std::uint16_t id, const std::uint8_t* record, std::size_t length, int width, int height,
               std::uint32_t nowMs);
    // True, once, when a size change was refused for the rate and one may come now.
    bool WantsKeyPicture(std::uint32_t nowMs);
    // A view of another sender: the full burst again.
    void Reset();

private:
    void Refill(std::uint32_t nowMs);

    int m_changes = kBurst;
    bool m_started = false;
    std::uint32_t m_refilledAt = 0;
    bool m_refused = false;
};
