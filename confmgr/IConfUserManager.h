#pragma once
// The member table of the room as the client sees it, and the sink that reports its
// changes. Records keep the wire layout; their text fields are GBK.

#include "confmgr/ConfProtocol.h"

class IConfUserNotify {
public:
    virtual void OnUserAdd(const ST_USER_INFO* user) = 0;
    // Called while the table is locked and the record is still in it.
    virtual void OnUserRemove(WORD userId, BYTE reason) = 0;
    virtual void OnUserDeviceInfo(const ST_USER_INFO* user) = 0;
    virtual void OnUserLeadingStatus(WORD userId, BYTE status, BYTE extra) = 0;
    virtual void OnUserType(WORD userId, BYTE userType) = 0;

protected:
    ~IConfUserNotify() = default;
};

class IConfUserManager {
public:
    virtual void SetNotify(IConfUserNotify* notify) = 0;
    virtual void Lock() = 0;
    virtual void Unlock() = 0;
    // The table's own record, valid until that member leaves or the table is emptied.
    virtual ST_USER_INFO* FindUser(WORD userId) = 0;
    virtual int GetUserCount() = 0;
    // Copies every record in ascending id; -1 (nothing copied) when capacity is too small.
    virtual int GetAllUsers(ST_USER_INFO* users, int capacity) = 0;
    // The member's name as UTF-8 with its terminator: its length, 0 for an unknown member,
    // -1 when it does not fit size bytes.
    virtual int GetUserName(WORD userId, char* name, int size) = 0;
    virtual BYTE GetUserVideoState(WORD userId) = 0;
    virtual ~IConfUserManager() = default;
};
