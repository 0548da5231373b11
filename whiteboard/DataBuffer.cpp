/*
 * Keeps one heap block whose capacity is 0 when allocation fails. Reserve replaces a block that is
 * too small and resets the length, and SetData grows the block before copying into it.
 */
#include "whiteboard/DataBuffer.h"

#include <cstring>
#include <new>

CDataBuffer::CDataBuffer(DWORD capacity)
{
    if (capacity) {
        m_data = new (std::nothrow) BYTE[capacity];
        if (m_data)
            m_capacity = capacity;
    }
}

CDataBuffer::~CDataBuffer()
{
    delete[] m_data;
}

int CDataBuffer::Reserve(DWORD n)
{
    if (m_capacity >= n)
        return 1;
    delete[] m_data;
    m_length = 0;
    m_data = new (std::nothrow) BYTE[n];
    m_capacity = m_data ? n : 0;
    return m_data ? 1 : 0;
}

int CDataBuffer::SetData(const void* src, DWORD length)
{
    if (length > m_capacity && !Reserve(length))
        return 0;
    // A zero length copies nothing, so src is not read in that case.
    if (length)
        std::memcpy(m_data, src, length);
    m_length = length;
    return 1;
}
