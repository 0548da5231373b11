#pragma once
// A growable byte buffer reused between threads through CBufferQueue. Growing loses the
// old content (callers fill it afterwards).

#include "platform/WinTypes.h"

class CDataBuffer {
public:
    explicit CDataBuffer(DWORD capacity = 0);
    virtual ~CDataBuffer();
    CDataBuffer(const CDataBuffer&) = delete;
    CDataBuffer& operator=(const CDataBuffer&) = delete;

    DWORD GetCapacity() const { return m_capacity; }
    DWORD GetLength() const { return m_length; }
    void SetLength(DWORD length) { m_length = length <= m_capacity ? length : m_capacity; }
    BYTE* GetData() { return m_data; }
    const BYTE* GetData() const { return m_data; }
    // 1 when the buffer holds at least n bytes afterwards; 0 (capacity 0) when it could
    // not be allocated.
    int Reserve(DWORD n);
    int SetData(const void* src, DWORD length);

private:
    DWORD m_capacity = 0;
    DWORD m_length = 0;
    BYTE* m_data = nullptr;
};
