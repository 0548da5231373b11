#pragma once
// Where the recording parser reads its bytes: a file, or memory for the fuzz target.
// ReadAt may be called from several threads at once.

#include <cstddef>
#include <cstdint>

class IRecByteSource {
public:
    virtual ~IRecByteSource() = default;
    virtual std::uint64_t Size() const = 0;
    // Copies up to size bytes from offset; the count copied (less only at the end or on a
    // read error).
    virtual std::size_t ReadAt(std::uint64_t offset, void* out, std::size_t size) = 0;
};
