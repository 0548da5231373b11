#pragma once
// A recording file opened for reading, with a read-ahead window so that scanning many
// small chunks costs one system call per window, not two per chunk.

#include <mutex>
#include <vector>

#include "outside/recfile/IRecByteSource.h"

class CRecFileSource final : public IRecByteSource {
public:
    CRecFileSource() = default;
    ~CRecFileSource() override;
    CRecFileSource(const CRecFileSource&) = delete;
    CRecFileSource& operator=(const CRecFileSource&) = delete;

    // False when the file cannot be opened for reading or is not a regular file.
    bool Open(const char* path);

    std::uint64_t Size() const override { return m_size; }
    std::size_t ReadAt(std::uint64_t offset, void* out, std::size_t size) override;

private:
    static constexpr std::size_t kWindowSize = 64 * 1024;

    int m_fd = -1;
    std::uint64_t m_size = 0;  // taken at Open: bytes appended later are not read
    std::mutex m_mutex;        // guards the window
    std::vector<std::uint8_t> m_window;
    std::uint64_t m_windowOffset = 0;
};
