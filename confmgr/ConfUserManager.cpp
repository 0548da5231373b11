/*
 * Keeps the room's members as a map from user id to an owned ST_USER_INFO; the manager changes it
 * as server messages arrive, and callers read it through IConfUserManager. Every table access
 * takes m_lock, and each change that adds or erases records stores the new size into m_count, so
 * GetUserCount needs no lock. AddUser, SetDeviceInfo, SetLeadingStatus and SetUserType report to
 * the sink, while speak, video and private-data changes report nothing.
 */
#include "confmgr/ConfUserManager.h"

#include <cstring>
#include <mutex>
#include <new>
#include <string>

#include "common/TraceLog.h"
#include "platform/TextCodec.h"

CConfUserManager::~CConfUserManager()
{
    // Empties the table without calling the sink, so members still present at destruction get no
    // OnUserRemove.
    RemoveAllUsers();
}

// The caller must hold m_lock; the returned pointer stays valid until that id is erased or the
// table is cleared.
ST_USER_INFO* CConfUserManager::FindLocked(WORD userId)
{
    auto it = m_users.find(userId);
    return it == m_users.end() ? nullptr : it->second.get();
}

ST_USER_INFO* CConfUserManager::FindUser(WORD userId)
{
    std::lock_guard<qv::CCriticalSection> guard(m_lock);
    return FindLocked(userId);
}

int CConfUserManager::GetAllUsers(ST_USER_INFO* users, int capacity)
{
    std::lock_guard<qv::CCriticalSection> guard(m_lock);
    const int count = static_cast<int>(m_users.size());
    // All or nothing: a capacity below the member count gives -1, while an empty table gives 0
    // even with a null buffer. std::map yields the ids in ascending order.
    if (capacity < count || (count > 0 && users == nullptr))
        return -1;
    int i = 0;
    for (const auto& entry : m_users)
        std::memcpy(&users[i++], entry.second.get(), sizeof(ST_USER_INFO));
    return count;
}

int CConfUserManager::GetUserName(WORD userId, char* name, int size)
{
    std::lock_guard<qv::CCriticalSection> guard(m_lock);
    const ST_USER_INFO* user = FindLocked(userId);
    if (user == nullptr)
        return 0;
    const std::string utf8 = qv::ReadGbkField(user->szUserName, sizeof(user->szUserName));
    // The terminator needs one byte: a name of 5 UTF-8 bytes needs size 6 and returns 5, while
    // size 5 gives -1.
    if (name == nullptr || size <= 0 || utf8.size() >= static_cast<std::size_t>(size))
        return -1;
    std::memcpy(name, utf8.c_str(), utf8.size() + 1);
    return static_cast<int>(utf8.size());
}

BYTE CConfUserManager::GetUserVideoState(WORD userId)
{
    std::lock_guard<qv::CCriticalSection> guard(m_lock);
    const ST_USER_INFO* user = FindLocked(userId);
    // An unknown member reads as state 0, the same as a known member whose state is 0.
    return user ? user->bVideoState : 0;
}

void CConfUserManager::AddUser(const ST_USER_INFO* user)
{
    ST_USER_INFO* added = nullptr;
    {
        std::lock_guard<qv::CCriticalSection> guard(m_lock);
        // A repeated id keeps the first record and drops the new one, and the sink is not called.
        if (FindLocked(user->wUserID) != nullptr) {
            WriteTraceLevel(TRACE_LEVEL_ERROR, "AddUser False! already exist user!\n");
            return;
        }
        // If allocation fails, the member is dropped with no log entry and no sink call.
        std::unique_ptr<ST_USER_INFO> record(new (std::nothrow) ST_USER_INFO);
        if (!record)
            return;
        std::memcpy(record.get(), user, sizeof(ST_USER_INFO));
        // The name is read as a C string later; a peer may have sent it unterminated.
        record->szUserName[sizeof(record->szUserName) - 1] = '\0';
        added = record.get();
        m_users.emplace(user->wUserID, std::move(record));
        m_count.store(static_cast<int>(m_users.size()));
    }
    if (m_notify)
        m_notify->OnUserAdd(added);
}

void CConfUserManager::RemoveUser(WORD userId, BYTE reason)
{
    // Declared outside the locked block, so the record is freed only after the guard has released
    // m_lock.
    std::unique_ptr<ST_USER_INFO> removed;
    {
        std::lock_guard<qv::CCriticalSection> guard(m_lock);
        auto it = m_users.find(userId);
        if (it == m_users.end())
            return;
        if (m_notify)
            m_notify->OnUserRemove(userId, reason);
        // The sink may have emptied the table meanwhile.
        it = m_users.find(userId);
        if (it == m_users.end())
            return;
        removed = std::move(it->second);
        m_users.erase(it);
        m_count.store(static_cast<int>(m_users.size()));
    }
}

void CConfUserManager::RemoveAllUsers()
{
    std::lock_guard<qv::CCriticalSection> guard(m_lock);
    m_users.clear();
    m_count.store(0);
}

// This notifies even when the six bytes are unchanged, unlike the leading-status and user-type
// setters.
void CConfUserManager::SetDeviceInfo(WORD userId, const BYTE deviceBytes[6])
{
    ST_USER_INFO* user = nullptr;
    {
        std::lock_guard<qv::CCriticalSection> guard(m_lock);
        user = FindLocked(userId);
        if (user == nullptr)
            return;
        user->bHasAudio = deviceBytes[0];
        user->bHasVideo = deviceBytes[1];
        user->bVideoDevicesCount = deviceBytes[2];
        user->bVideoDeviceIndex = deviceBytes[3];
        user->bAudioDevicesCount = deviceBytes[4];
        user->bAudioDeviceIndex = deviceBytes[5];
    }
    if (m_notify)
        m_notify->OnUserDeviceInfo(user);
}

void CConfUserManager::SetLeadingStatus(WORD userId, BYTE status, BYTE extra)
{
    {
        std::lock_guard<qv::CCriticalSection> guard(m_lock);
        ST_USER_INFO* user = FindLocked(userId);
        // A status equal to the stored one returns early, so a repeated notice gives no callback;
        // extra goes to the sink but is never stored.
        if (user == nullptr || user->bLeadingStatus == status)
            return;
        user->bLeadingStatus = status;
    }
    if (m_notify)
        m_notify->OnUserLeadingStatus(userId, status, extra);
}

void CConfUserManager::SetUserType(WORD userId, BYTE userType)
{
    {
        std::lock_guard<qv::CCriticalSection> guard(m_lock);
        ST_USER_INFO* user = FindLocked(userId);
        if (user == nullptr || user->bUserType == userType)
            return;
        user->bUserType = userType;
    }
    if (m_notify)
        m_notify->OnUserType(userId, userType);
}

void CConfUserManager::SetSpeekStatus(WORD userId, BYTE status)
{
    // Changes only the record; no sink call follows, here or in SetVideoState.
    std::lock_guard<qv::CCriticalSection> guard(m_lock);
    if (ST_USER_INFO* user = FindLocked(userId))
        user->bSpeekStatus = status;
}

void CConfUserManager::SetVideoState(WORD userId, BYTE state)
{
    std::lock_guard<qv::CCriticalSection> guard(m_lock);
    if (ST_USER_INFO* user = FindLocked(userId))
        user->bVideoState = state;
}

bool CConfUserManager::SetPrivateData(WORD userId, WORD offset, WORD size, const BYTE* data)
{
    std::lock_guard<qv::CCriticalSection> guard(m_lock);
    ST_USER_INFO* user = FindLocked(userId);
    // Offset 28 with size 4 ends at 32 and is accepted, while offset 30 with size 4 ends at 34 and
    // is refused. Size 0 passes for any offset up to 32 and copies nothing.
    if (user == nullptr || static_cast<std::size_t>(offset) + size > USER_PRIVATE_DATA_SIZE)
        return false;
    std::memcpy(user->bPrivateData + offset, data, size);
    return true;
}
