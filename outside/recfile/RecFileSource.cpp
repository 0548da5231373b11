/*
 * Opens a recording file read-only and serves positioned reads from it through a cached window of
 * up to 64 KB. A read the window covers is copied from memory. A read with a window or more still
 * to go goes straight to pread. Anything smaller first refills the window at the requested offset.
 * The size taken at Open bounds every read, and the mutex keeps the window whole when several
 * threads read at once.
 */
#include "outside/recfile/RecFileSource.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

CRecFileSource::~CRecFileSource()
{
    if (m_fd >= 0)
        close(m_fd);
}

bool CRecFileSource::Open(const char* path)
{
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st {};
    // Directories, pipes and devices are refused with errno set to EINVAL, and the descriptor is
    // closed first so it does not leak.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        errno = EINVAL;
        return false;
    }
    m_fd = fd;
    m_size = static_cast<std::uint64_t>(st.st_size);
    return true;
}

std::size_t CRecFileSource::ReadAt(std::uint64_t offset, void* out, std::size_t size)
{
    if (m_fd < 0 || offset >= m_size)
        return 0;
    // Clamps the request to the bytes left before the size taken at Open: a 100-byte read at
    // Size()-40 becomes 40 bytes.
    size = static_cast<std::size_t>(std::min<std::uint64_t>(size, m_size - offset));
    auto* dst = static_cast<std::uint8_t*>(out);
    std::lock_guard<std::mutex> lock(m_mutex);
    std::size_t done = 0;
    while (done < size) {
        const std::uint64_t at = offset + done;
        if (at >= m_windowOffset && at < m_windowOffset + m_window.size()) {
            const std::size_t from = static_cast<std::size_t>(at - m_windowOffset);
            const std::size_t n = std::min(size - done, m_window.size() - from);
            std::memcpy(dst + done, m_window.data() + from, n);
            done += n;
            continue;
        }
        // When a whole window or more is still wanted, the bytes go to the caller's buffer
        // directly and the window keeps its old contents.
        if (size - done >= kWindowSize) {
            // Large reads go straight to the caller.
            const ssize_t n = pread(m_fd, dst + done, size - done, static_cast<off_t>(at));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            done += static_cast<std::size_t>(n);
            continue;
        }
        m_window.resize(kWindowSize);
        ssize_t n;
        do {
            n = pread(m_fd, m_window.data(), kWindowSize, static_cast<off_t>(at));
        } while (n < 0 && errno == EINTR);
        // A short read near the end leaves a shorter window. An error or zero read leaves it empty
        // and stops the loop, so the result can be less than size.
        m_window.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
        m_windowOffset = at;
        if (n <= 0)
            break;
    }
    return done;
}
