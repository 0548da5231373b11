#include "client/panels/VideoCycle.h"

#include <algorithm>

#include "confmgr/IConfUserManager.h"

void CVideoCycle::SetUserManager(IConfUserManager* users)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_users = users;
}

void CVideoCycle::SetInterval(DWORD milliseconds)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_interval = milliseconds;
}

void CVideoCycle::AddCandidate(WORD mediaId)
{
    if (mediaId == 0)
        return;
    std::lock_guard<std::mutex> lock(m_lock);
    if (std::find(m_candidates.begin(), m_candidates.end(), mediaId) == m_candidates.end())
        m_candidates.push_back(mediaId);
}

void CVideoCycle::RemoveCandidate(WORD mediaId)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_candidates.erase(std::remove(m_candidates.begin(), m_candidates.end(), mediaId),
                       m_candidates.end());
}

void CVideoCycle::AddUser(WORD userId)
{
    BYTE hasVideo = 0;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (m_users == nullptr)
            return;
    }
    m_users->Lock();
    if (const ST_USER_INFO* user = m_users->FindUser(userId))
        hasVideo = user->bHasVideo;
    m_users->Unlock();
    for (int k = 0; k < 4; ++k)
        if (hasVideo & (1u << k))
            AddCandidate(static_cast<WORD>(userId + k));
}

void CVideoCycle::RemoveUser(WORD userId)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_candidates.erase(std::remove_if(m_candidates.begin(), m_candidates.end(),
                                      [userId](WORD id) { return (id & ~3u) == userId; }),
                       m_candidates.end());
}

void CVideoCycle::Stop() {}

bool CVideoCycle::IsCandidate(WORD mediaId) const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return std::find(m_candidates.begin(), m_candidates.end(), mediaId) != m_candidates.end();
}
