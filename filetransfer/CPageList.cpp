/*
 * Keeps a mutex-guarded list of file indices, taken from the front. RequestPage checks against the
 * limit and moves an index to the front without duplicating it, while PushFront neither checks nor
 * removes duplicates.
 */
#include "filetransfer/CPageList.h"

#include <algorithm>

void CPageList::SetLimit(int limit)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_limit = limit;
}

void CPageList::PushFront(int index)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_pages.push_front(index);
}

bool CPageList::Find(int index)
{
    std::lock_guard<std::mutex> lock(m_lock);
    return std::find(m_pages.begin(), m_pages.end(), index) != m_pages.end();
}

int CPageList::RequestPage(int index)
{
    std::lock_guard<std::mutex> lock(m_lock);
    if (index < 0 || index >= m_limit)
        return 0;
    auto it = std::find(m_pages.begin(), m_pages.end(), index);
    // splice relinks the existing node, so asking for 7 in the list 2,5,7 gives 7,2,5.
    if (it != m_pages.end())
        m_pages.splice(m_pages.begin(), m_pages, it);
    else
        m_pages.push_front(index);
    return 1;
}

int CPageList::PopPage()
{
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_pages.empty())
        return -1;
    const int index = m_pages.front();
    m_pages.pop_front();
    return index;
}

void CPageList::Clear()
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_pages.clear();
}

int CPageList::Count()
{
    std::lock_guard<std::mutex> lock(m_lock);
    return int(m_pages.size());
}
