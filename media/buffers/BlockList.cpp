/*
 * A FIFO that links blocks through their own pNext, under m_lock. PushBack appends at m_last,
 * PopFront unlinks from m_first, and m_count follows both, so a block can be in only one list at a
 * time.
 */
#include "media/buffers/BlockList.h"

#include <mutex>

void CBlockList::PushBack(CListBlock* block)
{
    if (!block)
        return;
    std::lock_guard<qv::CCriticalSection> lock(m_lock);
    // Clearing the link keeps a reused block from dragging its old chain into the list.
    block->pNext = nullptr;
    if (m_last)
        m_last->pNext = block;
    else
        m_first = block;
    m_last = block;
    ++m_count;
}

CListBlock* CBlockList::PopFront()
{
    std::lock_guard<qv::CCriticalSection> lock(m_lock);
    CListBlock* block = m_first;
    if (!block)
        return nullptr;
    m_first = block->pNext;
    // Removing the last block must clear m_last too, or the next PushBack would link to a block
    // that has left the list.
    if (!m_first)
        m_last = nullptr;
    block->pNext = nullptr;
    if (m_count > 0)
        --m_count;
    return block;
}

CListBlock* CBlockList::Front()
{
    std::lock_guard<qv::CCriticalSection> lock(m_lock);
    return m_first;
}

int CBlockList::Count()
{
    std::lock_guard<qv::CCriticalSection> lock(m_lock);
    return m_count;
}
