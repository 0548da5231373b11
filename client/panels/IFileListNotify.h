#pragma once
// The document list's reports to its host program (may be called on other threads).

class IFileListNotify {
public:
    // code 1..5: create, delete, rename, move, refresh failed.
    virtual void OnError(int code, int value) = 0;

protected:
    ~IFileListNotify() = default;
};
