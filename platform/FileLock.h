#pragma once
// An advisory lock (flock) on a file or folder, held for the life of the object. Open file
// descriptions lock each other out even inside one process, so it also orders modules
// that each carry their own copy of a lock's user. A lock that cannot be taken is simply
// not held.

#include <string>

namespace qv {

class FileLock {
public:
    // Opens path with openFlags (O_CLOEXEC is added; O_CREAT creates it with mode 0600)
    // and waits for the lock.
    FileLock(const std::string& path, int openFlags, bool exclusive);
    // The same for name in the folder dirFd (the *at calls' rules).
    FileLock(int dirFd, const std::string& name, int openFlags, bool exclusive);
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

private:
    int m_fd = -1;
};

}  // namespace qv
