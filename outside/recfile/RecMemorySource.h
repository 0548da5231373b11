/*
 * Serves reads from a byte range the caller owns, without copying it in, so the caller must keep
 * the bytes alive as long as the source. ReadAt copies at most what remains after offset and
 * returns 0 at or past the end.
 */
#pragma once
// A recording held in memory (the fuzz target's input, tests' hand-made files).

#include <algorithm>
#include <cstring>

#include "outside/recfile/IRecByteSource.h"

class CRecMemorySource final : public IRecByteSource {
public:
    CRecMemorySource(const void* data, std::size_t size) : m_data(static_cast<const std::uint8_t*>(data)), m_size(size)
    {}

    std::uint64_t Size() const override { return m_size; }
    std::size_t ReadAt(std::uint64_t offset, void* out, std::size_t size) override
    {
        if (offset >= m_size)
            return 0;
        const std::size_t n = std::min<std::uint64_t>(size, m_size - offset);
        std::memcpy(out, m_data + offset, n);
        return n;
    }

private:
    const std::uint8_t* m_data;
    std::size_t m_size;
};
