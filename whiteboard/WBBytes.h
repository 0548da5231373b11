#pragma once
// Little-endian field access for the whiteboard's records and messages. Readers never go
// past the span they are given; writers append to a byte vector or fill a fixed area.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

namespace qv::wb {

inline std::uint16_t GetU16(const std::uint8_t* p)
{
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}
inline std::uint32_t GetU32(const std::uint8_t* p)
{
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
inline std::int32_t GetI32(const std::uint8_t* p)
{
    return static_cast<std::int32_t>(GetU32(p));
}

inline void PutU16(std::uint8_t* p, std::uint16_t v)
{
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}
inline void PutU32(std::uint8_t* p, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// Appends fields to a growing message.
class ByteWriter {
public:
    explicit ByteWriter(std::vector<std::uint8_t>& out) : m_out(out) {}
    void U8(std::uint8_t v) { m_out.push_back(v); }
    void U16(std::uint16_t v)
    {
        U8(static_cast<std::uint8_t>(v));
        U8(static_cast<std::uint8_t>(v >> 8));
    }
    void U32(std::uint32_t v)
    {
        U16(static_cast<std::uint16_t>(v));
        U16(static_cast<std::uint16_t>(v >> 16));
    }
    void I32(std::int32_t v) { U32(static_cast<std::uint32_t>(v)); }
    void Bytes(const void* p, std::size_t n)
    {
        const auto* b = static_cast<const std::uint8_t*>(p);
        m_out.insert(m_out.end(), b, b + n);
    }
    void Text(std::string_view s) { Bytes(s.data(), s.size()); }

private:
    std::vector<std::uint8_t>& m_out;
};

// Reads fields from a bounded span; a read past the end fails and leaves the reader failed.
class ByteReader {
public:
    ByteReader(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}
    bool Ok() const { return m_ok; }
    std::size_t Pos() const { return m_pos; }
    std::size_t Left() const { return m_ok ? m_size - m_pos : 0; }
    bool Has(std::size_t n) const { return m_ok && m_size - m_pos >= n; }
    std::uint8_t U8()
    {
        if (!Need(1))
            return 0;
        return m_data[m_pos++];
    }
    std::uint16_t U16()
    {
        if (!Need(2))
            return 0;
        m_pos += 2;
        return GetU16(m_data + m_pos - 2);
    }
    std::uint32_t U32()
    {
        if (!Need(4))
            return 0;
        m_pos += 4;
        return GetU32(m_data + m_pos - 4);
    }
    std::int32_t I32() { return static_cast<std::int32_t>(U32()); }
    // Pointer to the next n bytes, or nullptr when fewer are left.
    const std::uint8_t* Bytes(std::size_t n)
    {
        if (!Need(n))
            return nullptr;
        m_pos += n;
        return m_data + m_pos - n;
    }

private:
    bool Need(std::size_t n)
    {
        if (!m_ok || m_size - m_pos < n) {
            m_ok = false;
            return false;
        }
        return true;
    }
    const std::uint8_t* m_data;
    std::size_t m_size;
    std::size_t m_pos = 0;
    bool m_ok = true;
};

}  // namespace qv::wb
