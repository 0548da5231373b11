#pragma once
// The block that travels between an audio device and the engine. The engine may keep
// the block it is handed and give the device another one of the same size in its place.

#include <cstdint>
#include <vector>

class CAudioBuffer {
public:
    explicit CAudioBuffer(std::uint32_t bytes) : m_memory(bytes, 0), data(m_memory.data()), size(bytes) {}
    CAudioBuffer(const CAudioBuffer&) = delete;
    CAudioBuffer& operator=(const CAudioBuffer&) = delete;

    short* Samples() { return reinterpret_cast<short*>(data); }
    std::uint32_t Capacity() const { return static_cast<std::uint32_t>(m_memory.size()); }

private:
    std::vector<std::uint8_t> m_memory;

public:
    std::uint32_t sequence = 0;  // block counter of the device
    std::uint32_t timeMs = 0;    // when the block was completed
    int level = -1;              // voice activity once the echo front end has looked at it
    std::uint32_t kind = 0;      // 1 captured, 0 just played
    std::uint8_t* data;
    std::uint32_t size;  // bytes of audio in data
};
