#pragma once
// The video rotation's candidate cameras (media ids) and its period. The rotation of
// windows through the candidates comes with the video-window work; here the core keeps
// the candidates current as members come, go and show their cameras.

#include <deque>
#include <mutex>

#include "platform/WinTypes.h"

class IConfUserManager;

class CVideoCycle {
public:
    void SetUserManager(IConfUserManager* users);
    void SetInterval(DWORD milliseconds);
    DWORD Interval() const { return m_interval; }
    void AddCandidate(WORD mediaId);
    void RemoveCandidate(WORD mediaId);
    // Every present camera of the member (bHasVideo bits) becomes a candidate.
    void AddUser(WORD userId);
    void RemoveUser(WORD userId);
    void Stop();
    bool IsCandidate(WORD mediaId) const;

private:
    mutable std::mutex m_lock;
    IConfUserManager* m_users = nullptr;
    DWORD m_interval = 6000;
    std::deque<WORD> m_candidates;
};
