/*
 * Opens a file or folder and takes a flock on it; closing the descriptor in the destructor
 * releases the lock.
 */
#include "platform/FileLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

namespace qv {

FileLock::FileLock(const std::string& path, int openFlags, bool exclusive)
    : FileLock(AT_FDCWD, path, openFlags, exclusive)
{}

FileLock::FileLock(int dirFd, const std::string& name, int openFlags, bool exclusive)
{
    m_fd = openat(dirFd, name.c_str(), openFlags | O_CLOEXEC, 0600);
    if (m_fd >= 0) {
        // A signal ending the wait makes it retry; any other failure keeps the descriptor but
        // holds no lock.
        while (flock(m_fd, exclusive ? LOCK_EX : LOCK_SH) != 0 && errno == EINTR) {
        }
    }
}

FileLock::~FileLock()
{
    if (m_fd >= 0)
        close(m_fd);
}

}  // namespace qv
