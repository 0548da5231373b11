#pragma once
// SU-301P cameras through their maker's library (libCDLL_301P.so here): each movement
// opens camera 0 and calls the library's move function; zoom is not offered. Without the
// library (or its move function) a movement closes the camera and returns 0.

#include "client/devices/PTZControl.h"

class CPTZSU301P : public CPTZControl {
public:
    explicit CPTZSU301P(const char* library = "libCDLL_301P.so");
    ~CPTZSU301P() override;
    int Left() override { return Move(m_left); }
    int Right() override { return Move(m_right); }
    int Up() override { return Move(m_up); }
    int Down() override { return Move(m_down); }

private:
    using MoveFn = int (*)();
    int Move(MoveFn move);
    void* m_library = nullptr;
    MoveFn m_up = nullptr, m_down = nullptr, m_right = nullptr, m_left = nullptr;
    int (*m_open)(int) = nullptr;
    int (*m_close)() = nullptr;
    int (*m_count)() = nullptr;
    int (*m_name)(int, char*) = nullptr;
};
