#pragma once
// SU-320 cameras through their maker's library (libCDll.so here), loaded with the driver:
// ZX_Control(direction, address) pans and tilts; zoom is not offered. Without the library
// every movement returns 0.

#include "client/devices/PTZControl.h"

class CPTZSU320 : public CPTZControl {
public:
    // library: the file to load (the maker's by default).
    explicit CPTZSU320(const char* library = "libCDll.so");
    ~CPTZSU320() override;
    int Left() override { return Move(2); }
    int Right() override { return Move(3); }
    int Up() override { return Move(0); }
    int Down() override { return Move(1); }
    void SetAddress(int address) override { m_nAddress = address; }
    bool IsBound() const { return m_control != nullptr; }

private:
    int Move(int direction);
    void* m_library = nullptr;
    int (*m_control)(int, int) = nullptr;
    int m_nAddress = 0;
};
