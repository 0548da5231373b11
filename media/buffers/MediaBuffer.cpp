/*
 * A byte buffer whose Reserve only ever grows, replacing the memory without copying. GetBuffer and
 * SetData both go through Reserve, and m_length never exceeds m_capacity.
 */
#include "media/buffers/MediaBuffer.h"

#include <cstring>
#include <new>

CMediaBuffer::CMediaBuffer(DWORD capacity)
{
    // A capacity of 0 allocates nothing; the first Reserve allocates.
    if (capacity != 0) {
        m_data = new (std::nothrow) BYTE[capacity];
        if (m_data)
            m_capacity = capacity;
    }
}

CMediaBuffer::~CMediaBuffer()
{
    delete[] m_data;
}

BOOL CMediaBuffer::Reserve(DWORD n)
{
    // A buffer never shrinks: smaller requests keep the memory and contents.
    if (n <= m_capacity)
        return TRUE;
    delete[] m_data;
    m_length = 0;
    m_data = new (std::nothrow) BYTE[n];
    m_capacity = m_data ? n : 0;
    return m_data ? TRUE : FALSE;
}

BYTE* CMediaBuffer::GetBuffer(DWORD n)
{
    return Reserve(n) ? m_data : nullptr;
}

BOOL CMediaBuffer::SetData(const void* source, DWORD n)
{
    if (!Reserve(n))
        return FALSE;
    // With n of 0, nothing is copied, so source may be null.
    if (n != 0)
        std::memcpy(m_data, source, n);
    m_length = n;
    return TRUE;
}

void CMediaBuffer::SetLength(DWORD n)
{
    // Example: with capacity 100, SetLength(150) sets the length to 100.
    m_length = n <= m_capacity ? n : m_capacity;
}
