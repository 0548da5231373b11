#pragma once
// The bytes of one file the reference file server holds, in an anonymous memory file:
// they are written and read through the kernel, so a large upload does not fault its
// pages in one at a time (on a virtual machine that alone cost several times the
// transfer). Without a descriptor to spare it keeps them in memory instead.
//
// One writer appends while readers read what was appended before: a read never reaches
// past what the caller has seen appended, so the two need no lock between them.

#include <atomic>
#include <cstddef>
#include <mutex>
#include <string>
#include <sys/uio.h>

class CStoredBytes {
public:
    CStoredBytes() = default;
    explicit CStoredBytes(const std::string& bytes);
    ~CStoredBytes();
    CStoredBytes(const CStoredBytes&) = delete;
    CStoredBytes& operator=(const CStoredBytes&) = delete;

    bool Append(const void* data, std::size_t length);
    std::size_t Size() const { return m_size.load(); }
    static constexpr int kMaxBuffers = 64;
    // Fills the buffers (at most kMaxBuffers) with the bytes from pos on; false when they
    // are not all there.
    bool Read(std::size_t pos, const iovec* buffers, int count) const;
    std::string All() const;

private:
    void Open();

    int m_fd = -1;
    bool m_inMemory = false;  // no memory file could be made
    std::atomic<std::size_t> m_size{0};
    mutable std::mutex m_memoryLock;  // guards m_memory, which may move as it grows
    std::string m_memory;
};
