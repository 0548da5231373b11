#pragma once
// The whiteboard's reports to its host program (called on the whiteboard's threads).

class IWBNotify {
public:
    // code 1..6: login to the data server failed / succeeded, reconnecting, file server
    // login failed, reconnected, reconnecting again.
    virtual void OnNotify(int code, int value) = 0;

protected:
    ~IWBNotify() = default;
};
