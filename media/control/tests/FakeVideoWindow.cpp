#include "media/control/tests/FakeVideoWindow.h"

#include <algorithm>
#include <chrono>

#include "media/devices/TestPattern.h"

int ReadFrameNumberRgb32(const BYTE* rgb32, int width, int height, int stride)
{
    if (!rgb32 || width <= 0 || height <= 0) return -1;
    // Only the bottom band carries the number: only its rows are turned into luma.
    std::vector<std::uint8_t> luma(static_cast<std::size_t>(width) * height);
    const int band = std::min(height, TestPattern::BandHeight(height));
    for (int y = height - band; y < height; ++y) {
        const BYTE* row = PictureRow(rgb32, stride, y);
        std::uint8_t* out = luma.data() + static_cast<std::size_t>(y) * width;
        for (int x = 0; x < width; ++x) {
            const int b = row[4 * x], g = row[4 * x + 1], r = row[4 * x + 2];
            out[x] = static_cast<std::uint8_t>(((66 * r + 129 * g + 25 * b + 128) >> 8) + 16);
        }
    }
    return TestPattern::ReadFrameNumber(luma.data(), width, height, width);
}

void FakeVideoWindow::GetClientRect(LONG* width, LONG* height)
{
    if (width) *width = 320;
    if (height) *height = 240;
}

void FakeVideoWindow::PresentPicture(const BYTE* rgb32, int width, int height, int stride, LONG, LONG, LONG, LONG)
{
    Picture picture;
    picture.width = width;
    picture.height = height;
    picture.frameNumber = ReadFrameNumberRgb32(rgb32, width, height, stride);
    picture.tick = static_cast<std::uint32_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
    if (onPicture) onPicture(onPictureUser, picture);
    std::lock_guard guard(m_lock);
    m_pictures.push_back(picture);
}

void FakeVideoWindow::PostNotify(UINT uMsg, std::uintptr_t wParam, std::intptr_t lParam)
{
    std::lock_guard guard(m_lock);
    m_messages.push_back({uMsg, wParam, lParam});
}

std::vector<FakeVideoWindow::Picture> FakeVideoWindow::Pictures()
{
    std::lock_guard guard(m_lock);
    return m_pictures;
}

std::vector<FakeVideoWindow::Message> FakeVideoWindow::Messages()
{
    std::lock_guard guard(m_lock);
    return m_messages;
}

int FakeVideoWindow::ReadableSince(std::size_t from)
{
    std::lock_guard guard(m_lock);
    int n = 0;
    for (std::size_t i = from; i < m_pictures.size(); ++i)
        if (m_pictures[i].frameNumber >= 0) ++n;
    return n;
}

bool FakeVideoWindow::AdvancesSince(std::size_t from, int count)
{
    std::lock_guard guard(m_lock);
    int steps = 0;
    int last = -1;
    for (std::size_t i = from; i < m_pictures.size(); ++i) {
        const int number = m_pictures[i].frameNumber;
        if (number < 0) continue;
        // A redrawn picture repeats its number; only a step forward counts.
        if (last >= 0) {
            const int step = (number - last + 65536) % 65536;
            if (step > 0 && step < 32768) ++steps;
        }
        last = number;
    }
    return steps >= count;
}
