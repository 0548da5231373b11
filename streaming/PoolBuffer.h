#pragma once
// One buffer of a CQBufPool: a byte area that grows on demand and a length.

#include <cstdint>
#include <memory>
#include <new>

#include "platform/WinTypes.h"

class CPoolBuffer {
public:
    explicit CPoolBuffer(DWORD capacity) { Reserve(capacity); }

    BYTE* Data() { return m_data.get(); }
    DWORD Length() const { return m_length; }
    DWORD Capacity() const { return m_capacity; }
    void SetLength(DWORD length) { m_length = length <= m_capacity ? length : m_capacity; }

    // At least n bytes; the old contents are not kept when the area grows.
    bool Reserve(DWORD n)
    {
        if (m_capacity >= n && m_data)
            return true;
        m_data.reset(new (std::nothrow) BYTE[n]);
        m_capacity = m_data ? n : 0;
        m_length = 0;
        return m_data != nullptr;
    }
    BYTE* GetWriteBuffer(DWORD n) { return Reserve(n) ? m_data.get() : nullptr; }

private:
    std::unique_ptr<BYTE[]> m_data;
    DWORD m_capacity = 0;
    DWORD m_length = 0;
};
