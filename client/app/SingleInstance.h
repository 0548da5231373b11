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

    // false when another holder has the guard; true when this object now holds it, or
    // when no lock file can be made (logged; IsHeld stays false).
    bool Acquire(const std::string& name);
    void Release();
    bool IsHeld() const { return m_fd >= 0; }

private:
    int m_fd = -1;
};
