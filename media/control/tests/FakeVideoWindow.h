#pragma once
// A client video window for tests: takes the pictures a renderer presents, reads the
// test pattern's frame number from each, and counts the first pictures it is told of.

#include <cstdint>
#include <mutex>
#include <vector>

#include "media/video/IVideoRenderTarget.h"

class FakeVideoWindow : public IVideoRenderTarget {
public:
    struct Picture {
        int width = 0;
        int height = 0;
        int frameNumber = -1;    // -1: not readable
        std::uint32_t tick = 0;  // steady milliseconds when presented
    };

    void GetClientRect(LONG* width, LONG* height) override;
    void PresentPicture(const BYTE* rgb32, int width, int height, int stride, LONG left, LONG top, LONG right,
                        LONG bottom) override;
    void OnFirstPicture() override;
    void OnReceiveRate(int, int) override {}

    std::vector<Picture> Pictures();
    int FirstPictures();
    // Pictures with a readable frame number presented since picture index `from`.
    int ReadableSince(std::size_t from);
    // Whether the readable frame numbers from index `from` on step forward (modulo
    // 65536) at least `count` times.
    bool AdvancesSince(std::size_t from, int count);

    // Called with every picture, on the renderer's thread, before it is stored.
    void (*onPicture)(void* user, const Picture& picture) = nullptr;
    void* onPictureUser = nullptr;

private:
    std::mutex m_lock;
    std::vector<Picture> m_pictures;
    int m_firstPictures = 0;
};
