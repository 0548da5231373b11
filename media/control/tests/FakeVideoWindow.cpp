/*
 * Implements the test window's side of rendering. Each presented picture gets the test pattern's
 * frame number read back from its pixels and a steady-clock millisecond tick. It is handed to the
 * optional callback and then appended under the lock, so the renderer's thread can write while the
 * test thread takes copies and counts. AdvancesSince counts forward steps of the frame number with
 * 16-bit wraparound, skipping repeats and unreadable pictures.
 */
#include "media/control/tests/FakeVideoWindow.h"

#include <chrono>

#include "media/devices/TestPattern.h"

void FakeVideoWindow::GetClientRect(LONG* width, LONG* height)
{
    if (width)
        *width = 320;
    if (height)
        *height = 240;
}

void FakeVideoWindow::PresentPicture(const BYTE* rgb32, int width, int height, int stride, LONG, LONG, LONG, LONG)
{
    Picture picture;
    picture.width = width;
    picture.height = height;
    picture.frameNumber = TestPattern::ReadFrameNumberRgb32(rgb32, width, height, stride);
    picture.tick = static_cast<std::uint32_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
    // The callback runs before the lock is taken, so it can call Pictures without blocking on it.
    if (onPicture)
        onPicture(onPictureUser, picture);
    std::lock_guard guard(m_lock);
    m_pictures.push_back(picture);
}

void FakeVideoWindow::OnFirstPicture()
{
    std::lock_guard guard(m_lock);
    ++m_firstPictures;
}

std::vector<FakeVideoWindow::Picture> FakeVideoWindow::Pictures()
{
    std::lock_guard guard(m_lock);
    return m_pictures;
}

int FakeVideoWindow::FirstPictures()
{
    std::lock_guard guard(m_lock);
    return m_firstPictures;
}

int FakeVideoWindow::ReadableSince(std::size_t from)
{
    std::lock_guard guard(m_lock);
    int n = 0;
    for (std::size_t i = from; i < m_pictures.size(); ++i)
        if (m_pictures[i].frameNumber >= 0)
            ++n;
    return n;
}

bool FakeVideoWindow::AdvancesSince(std::size_t from, int count)
{
    std::lock_guard guard(m_lock);
    int steps = 0;
    int last = -1;
    for (std::size_t i = from; i < m_pictures.size(); ++i) {
        const int number = m_pictures[i].frameNumber;
        if (number < 0)
            continue;
        // A redrawn picture repeats its number; only a step forward counts.
        if (last >= 0) {
            // Example: last 65535 and number 2 give (2 - 65535 + 65536) % 65536 = 3, a step
            // forward. Steps of 32768 or more count as going backwards, and 0 is a redraw.
            const int step = (number - last + 65536) % 65536;
            if (step > 0 && step < 32768)
                ++steps;
        }
        last = number;
    }
    return steps >= count;
}
