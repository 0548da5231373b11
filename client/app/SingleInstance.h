#pragma once
// The single-instance guard: an exclusive flock on "<name>.lock" in the user's runtime
// folder, held for the life of the object. The lock goes with the process, so a crashed
// client never blocks the next start.

#include <string>

class CSingleInstance {
public:
    CSingleInstance() = default;
    ~CSingleInstance();
    CSingleInstance(const CSingleInstance&) = delete;
    CSingleInstance& operator=(const CSingleInstance&) = delete;

    // true when this object now holds the guard; false when another holder has it (or
    // the lock file cannot be opened, logged).
    bool Acquire(const std::string& name);
    void Release();
    bool IsHeld() const { return m_fd >= 0; }

private:
    int m_fd = -1;
};
