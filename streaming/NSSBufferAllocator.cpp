#include "streaming/NSSBufferAllocator.h"

#include <new>

void CNSSBuffer::Release()
{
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

CNSSBufferAllocator::CNSSBufferAllocator()
{
    std::lock_guard<std::mutex> lock(m_lock);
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
    const std::size_t blockSize = static_cast<std::size_t>(sizeClass + 1) * kGranularity;
    std::unique_ptr<BYTE[]> memory(new (std::nothrow) BYTE[blockSize * kBatch]);
    if (!memory)
        return false;
    for (int i = 0; i < kBatch; ++i)
        m_freeBlocks[sizeClass].push_back(memory.get() + blockSize * static_cast<std::size_t>(i));
    m_batches.push_back(std::move(memory));
    m_blocks += kBatch;
    return true;
}

HRESULT CNSSBufferAllocator::GetBuffer(DWORD size, CNSSBuffer** out)
{
    if (out == nullptr)
        return E_INVALIDARG;
    *out = nullptr;
    if (size == 0 || size > kLargest)
        return E_OUTOFMEMORY;
    const int sizeClass = static_cast<int>((size + kGranularity - 1) / kGranularity) - 1;
    std::lock_guard<std::mutex> lock(m_lock);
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
    wrapper->m_data = m_freeBlocks[sizeClass].back();
    m_freeBlocks[sizeClass].pop_back();
    wrapper->m_capacity = static_cast<DWORD>(sizeClass + 1) * kGranularity;
    wrapper->m_class = sizeClass;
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
    return m_blocks;
}

void CNSSBufferAllocator::Recycle(CNSSBuffer* buffer)
{
    std::lock_guard<std::mutex> lock(m_lock);
    if (buffer->m_data)
        m_freeBlocks[buffer->m_class].push_back(buffer->m_data);
    buffer->m_data = nullptr;
    buffer->m_capacity = 0;
    buffer->m_length = 0;
    buffer->m_refs.store(1);
    m_freeWrappers.push_back(buffer);
}
