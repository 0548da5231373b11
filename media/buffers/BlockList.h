#pragma once
// A locked FIFO of blocks that carry their own link, so queueing never allocates.

#include "platform/Sync.h"

struct CListBlock {
    CListBlock* pNext = nullptr;
};

class CBlockList {
public:
    CBlockList() = default;
    CBlockList(const CBlockList&) = delete;
    CBlockList& operator=(const CBlockList&) = delete;

    // A null block is ignored.
    void PushBack(CListBlock* block);
    CListBlock* PopFront();
    // The first block without removing it.
    CListBlock* Front();
    int Count();

private:
    qv::CCriticalSection m_lock;
    CListBlock* m_first = nullptr;
    CListBlock* m_last = nullptr;
    int m_count = 0;
};
