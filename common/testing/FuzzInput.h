#pragma once
// Reads a fuzz target's input as a stream of small fields and length-prefixed chunks.
// Past the end every field reads as 0 and every chunk as empty, so a target never has
// to check the length itself.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace qv::fuzz {

class FuzzInput {
public:
    FuzzInput(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}

    bool Empty() const { return m_pos >= m_size; }
    std::size_t Left() const { return m_size - m_pos; }

    std::uint8_t U8() { return Empty() ? 0 : m_data[m_pos++]; }
    std::uint16_t U16()
    {
        const std::uint16_t lo = U8();
        return static_cast<std::uint16_t>(lo | (U8() << 8));
    }
    std::uint32_t U32()
    {
        const std::uint32_t lo = U16();
        return lo | (static_cast<std::uint32_t>(U16()) << 16);
    }
    // The next n bytes (fewer at the end), as their own copy so that reads past them
    // are caught by the address sanitizer.
    std::vector<std::uint8_t> Take(std::size_t n)
    {
        n = std::min(n, Left());
        std::vector<std::uint8_t> out(m_data + m_pos, m_data + m_pos + n);
        m_pos += n;
        return out;
    }
    // A chunk: u16 little-endian length, then that many bytes.
    std::vector<std::uint8_t> Chunk() { return Take(U16()); }
    std::vector<std::uint8_t> Rest() { return Take(Left()); }

private:
    const std::uint8_t* m_data;
    std::size_t m_size;
    std::size_t m_pos = 0;
};

// Writes the chunks a FuzzInput reads back; for seed generators.
inline void PutChunk(std::vector<std::uint8_t>& out, const std::vector<std::uint8_t>& chunk)
{
    out.push_back(static_cast<std::uint8_t>(chunk.size() & 0xFF));
    out.push_back(static_cast<std::uint8_t>((chunk.size() >> 8) & 0xFF));
    out.insert(out.end(), chunk.begin(), chunk.end());
}

// Writes one seed file <folder>/<name>, creating the folder; for seed generators.
inline void WriteSeed(const std::filesystem::path& folder, const std::string& name,
                      const std::vector<std::uint8_t>& bytes)
{
    std::filesystem::create_directories(folder);
    std::ofstream out(folder / name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace qv::fuzz
