/*
 * Holds an exclusive flock on a per-name lock file in the runtime folder; closing its descriptor
 * in Release or the destructor gives the lock up.
 */
#include "client/app/SingleInstance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "common/TraceLog.h"
#include "platform/Paths.h"

CSingleInstance::~CSingleInstance()
{
    Release();
}

bool CSingleInstance::Acquire(const std::string& name)
{
    // A repeated Acquire first drops any earlier descriptor, so none leaks.
    Release();
    const std::string path = qv::GetRuntimeDir() + qv::SafeBaseName(name) + ".lock";
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        // Without a lock file the guard cannot work; that must not keep the user out.
        WriteTrace("CSingleInstance::Acquire cannot open %s: %s\n", path.c_str(), std::strerror(errno));
        return true;
    }
    // Non-blocking, so a lock held elsewhere fails at once; m_fd stays -1.
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        close(fd);
        return false;
    }
    m_fd = fd;
    return true;
}

void CSingleInstance::Release()
{
    if (m_fd >= 0) {
        close(m_fd);
        m_fd = -1;
    }
}
