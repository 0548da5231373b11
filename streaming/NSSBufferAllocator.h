#pragma once
// Pooled frame buffers: blocks in size classes of 4,096 bytes (up to 262,144), made ten
// at a time when a class runs dry; each block is handed out inside a reference-counted
// CNSSBuffer that returns it (and itself) to the pool on its last release. Batches whose
// blocks are all back go back to the heap when a stream closes (Trim) and when the pool
// has not been asked for a buffer for a while (TrimIfIdle), so a burst of frames does not
// keep its memory for the life of the process. Any thread may take and release buffers.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/WinTypes.h"
#include "streaming/StreamResult.h"

class CNSSBufferAllocator;
struct NSSBatch;

class CNSSBuffer {
public:
    void AddRef() { m_refs.fetch_add(1); }
    void Release();
    DWORD GetLength() const { return m_length; }
    // Lengths beyond the capacity are refused (E_INVALIDARG).
    HRESULT SetLength(DWORD length);
    DWORD GetMaxLength() const { return m_capacity; }
    BYTE* GetBuffer() const { return m_data; }

private:
    friend class CNSSBufferAllocator;
    explicit CNSSBuffer(CNSSBufferAllocator* owner) : m_owner(owner) {}

    CNSSBufferAllocator* m_owner;
    std::atomic<int> m_refs{1};
    BYTE* m_data = nullptr;
    DWORD m_capacity = 0;
    DWORD m_length = 0;
    NSSBatch* m_batch = nullptr;
};

// Holds one reference and releases it.
struct NSSBufferRelease {
    void operator()(CNSSBuffer* buffer) const
    {
        if (buffer)
            buffer->Release();
    }
};
using NSSBufferPtr = std::unique_ptr<CNSSBuffer, NSSBufferRelease>;

class CNSSBufferAllocator {
public:
    static constexpr DWORD kGranularity = 4096;
    static constexpr DWORD kLargest = 262144;
    static constexpr int kBatch = 10;
    // How long the pool goes without a request before TrimIfIdle gives memory back.
    static constexpr std::uint32_t kIdleMs = 10000;

    CNSSBufferAllocator();
    ~CNSSBufferAllocator();
    CNSSBufferAllocator(const CNSSBufferAllocator&) = delete;
    CNSSBufferAllocator& operator=(const CNSSBufferAllocator&) = delete;

    // A buffer of at least size bytes, length 0, holding one reference for the caller;
    // E_OUTOFMEMORY for 0, above kLargest, or when no memory is left.
    HRESULT GetBuffer(DWORD size, CNSSBuffer** out);
    NSSBufferPtr Get(DWORD size);
    // Blocks and bytes of block memory the pool holds now, in use or free.
    int Blocks();
    std::size_t Bytes();
    // Gives every batch whose blocks are all free back to the heap, and the free wrappers.
    void Trim();
    // Trim, when no buffer was asked for during kIdleMs; true when it trimmed.
    bool TrimIfIdle();

    // The library's process-wide pool.
    static CNSSBufferAllocator& Library();

private:
    friend class CNSSBuffer;
    struct FreeBlock {
        BYTE* data;
        NSSBatch* batch;
    };
    void Recycle(CNSSBuffer* buffer);
    bool BatchAlloc(int sizeClass);
    std::size_t BytesLocked() const;

    static constexpr int kClasses = static_cast<int>(kLargest / kGranularity);
    std::mutex m_lock;  // guards everything below
    std::vector<std::unique_ptr<NSSBatch>> m_batches;
    std::vector<FreeBlock> m_freeBlocks[kClasses];
    std::vector<std::unique_ptr<CNSSBuffer>> m_wrappers;
    std::vector<CNSSBuffer*> m_freeWrappers;
    std::uint32_t m_lastUse;         // tick of the last request
    bool m_trimmedSinceUse = false;  // idle trims once per quiet spell
};
