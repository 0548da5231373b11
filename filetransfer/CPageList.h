#pragma once
// The order in which a transfer task takes its files: the front index goes next, and a
// requested index moves (or is pushed) to the front. Every operation holds the list's lock.

#include <list>
#include <mutex>

class CPageList {
public:
    void SetLimit(int limit);
    void PushFront(int index);
    bool Find(int index);
    // 1 when the index is now at the front, 0 unless 0 <= index < limit.
    int RequestPage(int index);
    // The front index, removed; -1 when the list is empty.
    int PopPage();
    void Clear();
    int Count();

private:
    std::mutex m_lock;  // guards m_pages and m_limit
    std::list<int> m_pages;
    int m_limit = 0;
};
