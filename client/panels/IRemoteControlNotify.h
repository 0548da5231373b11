#pragma once
// The screen-sharing session's reports (called on the session's threads).

class IRemoteControlNotify {
public:
    // 0 logged in, 1 logged in again after a reconnect, other values failures.
    virtual void OnLogin(int result) = 0;
    virtual void OnLogout(int value) = 0;
    // 1 the link is back, 2 the link is lost.
    virtual void OnLinkStatus(int status, int value) = 0;
    // 3 the own screen is being sent.
    virtual void OnControlStatus(int status, int value) = 0;

protected:
    ~IRemoteControlNotify() = default;
};
