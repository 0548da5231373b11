/*
 * Keeps an append-only byte sequence, either in a memfd or, if memfd_create fails, in a string
 * guarded by m_memoryLock. Append writes past the current size and only then publishes the new
 * size. Read checks its range against the published size first, so it never touches bytes that are
 * still being written. Open runs lazily on the first non-empty append and is never retried: one
 * failed memfd_create fixes the in-memory mode for the object's life, and Read and All use the
 * same mode.
 */
#include "testing/servers/file/StoredBytes.h"

#include <cstring>
#include <sys/mman.h>
#include <unistd.h>

CStoredBytes::CStoredBytes(const std::string& bytes)
{
    Append(bytes.data(), bytes.size());
}

CStoredBytes::~CStoredBytes()
{
    if (m_fd >= 0)
        close(m_fd);
}

void CStoredBytes::Open()
{
    if (m_fd >= 0 || m_inMemory)
        return;
    m_fd = memfd_create("qvfileserver", MFD_CLOEXEC);
    m_inMemory = m_fd < 0;
}

bool CStoredBytes::Append(const void* data, std::size_t length)
{
    if (length == 0)
        return true;
    Open();
    // at is where this append starts. The store at the end publishes at + length only after every
    // byte is in, so a failed pwrite returns false and leaves Size unchanged.
    const std::size_t at = m_size.load();
    if (m_inMemory) {
        std::lock_guard<std::mutex> lock(m_memoryLock);
        m_memory.append(static_cast<const char*>(data), length);
    } else {
        std::size_t done = 0;
        while (done < length) {
            const ssize_t n = pwrite(m_fd, static_cast<const char*>(data) + done, length - done, off_t(at + done));
            if (n <= 0)
                return false;
            done += std::size_t(n);
        }
    }
    m_size.store(at + length);
    return true;
}

bool CStoredBytes::Read(std::size_t pos, const iovec* buffers, int count) const
{
    std::size_t want = 0;
    for (int i = 0; i < count; ++i)
        want += buffers[i].iov_len;
    const std::size_t size = m_size.load();
    // pos > size is checked first so that size - pos cannot wrap. For example, with size 10, pos 4
    // and want 7, the read fails because 7 > 6. A negative count skips the summing loop and is
    // refused here.
    if (count < 0 || count > kMaxBuffers || pos > size || want > size - pos)
        return false;
    if (want == 0)
        return true;
    if (m_inMemory) {
        std::lock_guard<std::mutex> lock(m_memoryLock);
        for (int i = 0; i < count; ++i) {
            std::memcpy(buffers[i].iov_base, m_memory.data() + pos, buffers[i].iov_len);
            pos += buffers[i].iov_len;
        }
        return true;
    }
    // One call for the whole batch; a short read (never expected) goes on where it stopped.
    std::size_t done = 0;
    while (done < want) {
        iovec rest[kMaxBuffers];
        int n = 0;
        // skip is how many leading bytes of the caller's buffers earlier preadv calls already
        // filled, so rest lists only the unfilled tails.
        std::size_t skip = done;
        for (int i = 0; i < count; ++i) {
            if (skip >= buffers[i].iov_len) {
                skip -= buffers[i].iov_len;
                continue;
            }
            rest[n++] = {static_cast<char*>(buffers[i].iov_base) + skip, buffers[i].iov_len - skip};
            skip = 0;
        }
        const ssize_t got = preadv(m_fd, rest, n, off_t(pos + done));
        if (got <= 0)
            return false;
        done += std::size_t(got);
    }
    return true;
}

std::string CStoredBytes::All() const
{
    std::string bytes(Size(), '\0');
    const iovec all{bytes.data(), bytes.size()};
    // A failed read turns the result into an empty string, not a partial one.
    if (!Read(0, &all, 1))
        bytes.clear();
    return bytes;
}
