#pragma once
// A screen that exists only in memory: a test (or a headless demo) paints it and a
// recorder grabs it like the real one. Painting and grabbing may run on different threads.

#include <cstdint>
#include <functional>
#include <mutex>

#include "outside/screen/IScreenSource.h"

class CSyntheticScreen final : public IScreenSource {
public:
    CSyntheticScreen(int width, int height);

    bool ScreenSize(int& width, int& height) override;
    bool Grab(int left, int top, int width, int height, ScreenImage& out) override;

    // A new screen size; the picture is cleared to black.
    void Resize(int width, int height);
    // Fills the rectangle (clipped to the screen) with 0x00RRGGBB.
    void Fill(int left, int top, int width, int height, std::uint32_t rgb);
    // Changes the whole picture under the screen's lock.
    void Paint(const std::function<void(ScreenImage&)>& painter);
    // How many Grab calls have been made.
    int Grabs();

private:
    std::mutex m_lock;
    ScreenImage m_screen;
    int m_grabs = 0;
};
