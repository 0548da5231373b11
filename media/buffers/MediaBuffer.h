#pragma once
// A growable byte buffer. Growing drops the old contents: the owners always refill a
// buffer after reserving it, so nothing is copied across.

#include "platform/WinTypes.h"

class CMediaBuffer {
public:
    explicit CMediaBuffer(DWORD capacity = 0);
    ~CMediaBuffer();
    CMediaBuffer(const CMediaBuffer&) = delete;
    CMediaBuffer& operator=(const CMediaBuffer&) = delete;

    // Makes room for n bytes. A larger size frees the old memory and allocates exactly
    // n bytes (contents and length are lost); when that fails the capacity becomes 0.
    BOOL Reserve(DWORD n);
    // Reserves n bytes and returns the data pointer, or nullptr when that failed.
    BYTE* GetBuffer(DWORD n);
    // Reserves, copies and sets the length.
    BOOL SetData(const void* source, DWORD n);
    // Never beyond the capacity.
    void SetLength(DWORD n);

    BYTE* GetData() const { return m_data; }
    DWORD GetLength() const { return m_length; }
    DWORD GetCapacity() const { return m_capacity; }

private:
    DWORD m_capacity = 0;
    DWORD m_length = 0;
    BYTE* m_data = nullptr;
};
