/*
 * Keeps per-class free lists of block pointers, each tagged with its batch so handedOut can be
 * counted. GetBuffer pops a block and a wrapper under m_lock, and the wrapper's last Release hands
 * both back through Recycle. Trim frees only batches with no block out, after removing their
 * blocks from the free lists.
 */
#include "streaming/NSSBufferAllocator.h"

#include <algorithm>
#include <new>

#include "common/TraceLog.h"
#include "platform/Clock.h"

// One allocation of kBatch blocks of one class; it goes back to the heap only when none
// of its blocks is handed out.
struct NSSBatch {
    std::unique_ptr<BYTE[]> memory;
    int sizeClass = 0;
    int handedOut = 0;
};

void CNSSBuffer::Release()
{
    // fetch_sub returns the count before the decrement, so only the release that takes it from 1
    // to 0 recycles.
    if (m_refs.fetch_sub(1) == 1)
        m_owner->Recycle(this);
}

HRESULT CNSSBuffer::SetLength(DWORD length)
{
    if (m_data == nullptr)
        return S_FALSE;
    if (length > m_capacity)
        return E_INVALIDARG;
    m_length = length;
    return S_OK;
}

CNSSBufferAllocator::CNSSBufferAllocator() : m_lastUse(qv::GetTickCount())
{
    std::lock_guard<std::mutex> lock(m_lock);
    // One batch of the smallest class is made up front. If that fails, GetBuffer simply makes the
    // batch when first asked.
    BatchAlloc(0);
}

CNSSBufferAllocator::~CNSSBufferAllocator() = default;

CNSSBufferAllocator& CNSSBufferAllocator::Library()
{
    static CNSSBufferAllocator allocator;
    return allocator;
}

bool CNSSBufferAllocator::BatchAlloc(int sizeClass)
{
    // Class n holds blocks of (n+1)*4,096 bytes: class 1 blocks are 8,192 bytes, so its batch
    // takes 81,920.
    const std::size_t blockSize = static_cast<std::size_t>(sizeClass + 1) * kGranularity;
    auto batch = std::unique_ptr<NSSBatch>(new (std::nothrow) NSSBatch);
    if (!batch)
        return false;
    batch->memory.reset(new (std::nothrow) BYTE[blockSize * kBatch]);
    if (!batch->memory)
        return false;
    batch->sizeClass = sizeClass;
    for (int i = 0; i < kBatch; ++i)
        m_freeBlocks[sizeClass].push_back({batch->memory.get() + blockSize * static_cast<std::size_t>(i), batch.get()});
    m_batches.push_back(std::move(batch));
    return true;
}

HRESULT CNSSBufferAllocator::GetBuffer(DWORD size, CNSSBuffer** out)
{
    if (out == nullptr)
        return E_INVALIDARG;
    *out = nullptr;
    if (size == 0 || size > kLargest)
        return E_OUTOFMEMORY;
    // Rounds up to whole 4,096-byte units: 5,000 bytes give class 1 with 8,192 bytes of capacity.
    // kLargest gives class 63, the last of kClasses.
    const int sizeClass = static_cast<int>((size + kGranularity - 1) / kGranularity) - 1;
    std::lock_guard<std::mutex> lock(m_lock);
    m_lastUse = qv::GetTickCount();
    m_trimmedSinceUse = false;
    if (m_freeBlocks[sizeClass].empty() && !BatchAlloc(sizeClass))
        return E_OUTOFMEMORY;
    CNSSBuffer* wrapper = nullptr;
    if (!m_freeWrappers.empty()) {
        wrapper = m_freeWrappers.back();
        m_freeWrappers.pop_back();
    } else {
        std::unique_ptr<CNSSBuffer> made(new (std::nothrow) CNSSBuffer(this));
        if (!made)
            return E_OUTOFMEMORY;
        wrapper = made.get();
        m_wrappers.push_back(std::move(made));
    }
    const FreeBlock block = m_freeBlocks[sizeClass].back();
    m_freeBlocks[sizeClass].pop_back();
    // Counted per batch so Trim can tell which batches have every block back.
    ++block.batch->handedOut;
    wrapper->m_data = block.data;
    wrapper->m_batch = block.batch;
    wrapper->m_capacity = static_cast<DWORD>(sizeClass + 1) * kGranularity;
    wrapper->m_length = 0;
    wrapper->m_refs.store(1);
    *out = wrapper;
    return S_OK;
}

NSSBufferPtr CNSSBufferAllocator::Get(DWORD size)
{
    CNSSBuffer* buffer = nullptr;
    GetBuffer(size, &buffer);
    return NSSBufferPtr(buffer);
}

int CNSSBufferAllocator::Blocks()
{
    std::lock_guard<std::mutex> lock(m_lock);
    return static_cast<int>(m_batches.size()) * kBatch;
}

std::size_t CNSSBufferAllocator::Bytes()
{
    std::lock_guard<std::mutex> lock(m_lock);
    return BytesLocked();
}

std::size_t CNSSBufferAllocator::BytesLocked() const
{
    std::size_t bytes = 0;
    for (const auto& batch : m_batches)
        bytes += static_cast<std::size_t>(batch->sizeClass + 1) * kGranularity * kBatch;
    return bytes;
}

void CNSSBufferAllocator::Recycle(CNSSBuffer* buffer)
{
    std::lock_guard<std::mutex> lock(m_lock);
    if (buffer->m_data) {
        NSSBatch* batch = buffer->m_batch;
        m_freeBlocks[batch->sizeClass].push_back({buffer->m_data, batch});
        --batch->handedOut;
    }
    buffer->m_data = nullptr;
    buffer->m_batch = nullptr;
    buffer->m_capacity = 0;
    buffer->m_length = 0;
    // Reset to 1 so the next GetBuffer hands the wrapper out holding exactly the caller's
    // reference.
    buffer->m_refs.store(1);
    m_freeWrappers.push_back(buffer);
}

void CNSSBufferAllocator::Trim()
{
    std::size_t before = 0, after = 0;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        before = BytesLocked();
        // Free blocks of idle batches are removed before the batches are freed, so no free list
        // keeps a pointer into freed memory.
        for (auto& free : m_freeBlocks)
            std::erase_if(free, [](const FreeBlock& b) { return b.batch->handedOut == 0; });
        std::erase_if(m_batches, [](const std::unique_ptr<NSSBatch>& batch) { return batch->handedOut == 0; });
        // Sorted for binary_search. Each free wrapper is then destroyed with its unique_ptr in
        // m_wrappers, which is why the free list is emptied afterwards.
        std::sort(m_freeWrappers.begin(), m_freeWrappers.end());
        std::erase_if(m_wrappers, [this](const std::unique_ptr<CNSSBuffer>& w) {
            return std::binary_search(m_freeWrappers.begin(), m_freeWrappers.end(), w.get());
        });
        m_freeWrappers.clear();
        after = BytesLocked();
    }
    if (after < before)
        WriteTraceLevel(TRACE_LEVEL_DETAIL, "CNSSBufferAllocator::Trim() gave back %zu bytes, %zu kept\n",
                        before - after, after);
}

bool CNSSBufferAllocator::TrimIfIdle()
{
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (m_trimmedSinceUse || qv::GetTickCount() - m_lastUse < kIdleMs)
            return false;
        m_trimmedSinceUse = true;
    }
    // Called after the lock is released, since Trim takes m_lock itself and std::mutex is not
    // recursive.
    Trim();
    return true;
}
