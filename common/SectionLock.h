#pragma once

#include "platform/Sync.h"

// Holds a critical section for the life of the object; a null section does nothing.
class CSectionLock {
public:
    explicit CSectionLock(qv::CCriticalSection* section) : m_section(section)
    {
        if (m_section)
            m_section->Lock();
    }
    virtual ~CSectionLock()
    {
        if (m_section)
            m_section->Unlock();
    }
    CSectionLock(const CSectionLock&) = delete;
    CSectionLock& operator=(const CSectionLock&) = delete;

private:
    qv::CCriticalSection* m_section;
};
