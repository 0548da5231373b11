/*
 * Keeps an in-memory BGRX screen behind one mutex. Tests change it with Resize, Fill or Paint,
 * while a recorder reads it with ScreenSize and Grab. Each Grab call is counted.
 */
#include "outside/screen/SyntheticScreen.h"

#include <algorithm>
#include <cstring>

CSyntheticScreen::CSyntheticScreen(int width, int height)
{
    Resize(width, height);
}

bool CSyntheticScreen::ScreenSize(int& width, int& height)
{
    std::lock_guard<std::mutex> lock(m_lock);
    width = m_screen.width;
    height = m_screen.height;
    // Always succeeds, even for a 0 x 0 screen; Grab then refuses every area.
    return true;
}

bool CSyntheticScreen::Grab(int left, int top, int width, int height, ScreenImage& out)
{
    std::lock_guard<std::mutex> lock(m_lock);
    ++m_grabs;
    // Counted before the bounds check, so refused grabs count too; the area must lie wholly inside
    // the screen.
    if (left < 0 || top < 0 || width <= 0 || height <= 0 || left + width > m_screen.width ||
        top + height > m_screen.height)
        return false;
    out.Resize(width, height);
    for (int y = 0; y < height; ++y)
        std::memcpy(out.Row(y), m_screen.Row(top + y) + static_cast<std::size_t>(left) * 4, out.Stride());
    return true;
}

void CSyntheticScreen::Resize(int width, int height)
{
    std::lock_guard<std::mutex> lock(m_lock);
    // Negative sizes become 0, leaving an empty screen.
    m_screen.Resize(std::max(width, 0), std::max(height, 0));
    std::fill(m_screen.bgrx.begin(), m_screen.bgrx.end(), 0);
}

void CSyntheticScreen::Fill(int left, int top, int width, int height, std::uint32_t rgb)
{
    std::lock_guard<std::mutex> lock(m_lock);
    // Clipped to the screen; a rectangle wholly outside gives an empty range and writes nothing.
    const int x0 = std::max(left, 0);
    const int y0 = std::max(top, 0);
    const int x1 = std::min(left + width, m_screen.width);
    const int y1 = std::min(top + height, m_screen.height);
    for (int y = y0; y < y1; ++y) {
        std::uint8_t* p = m_screen.Row(y) + static_cast<std::size_t>(x0) * 4;
        for (int x = x0; x < x1; ++x, p += 4) {
            p[0] = static_cast<std::uint8_t>(rgb & 0xFF);
            p[1] = static_cast<std::uint8_t>((rgb >> 8) & 0xFF);
            p[2] = static_cast<std::uint8_t>((rgb >> 16) & 0xFF);
            // The X byte is set to 0, so filled pixels differ from decoded ones, whose X is 0xFF.
            p[3] = 0;
        }
    }
}

void CSyntheticScreen::Paint(const std::function<void(ScreenImage&)>& painter)
{
    std::lock_guard<std::mutex> lock(m_lock);
    painter(m_screen);
}

int CSyntheticScreen::Grabs()
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_grabs;
}
