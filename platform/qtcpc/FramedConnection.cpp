/*
 * Sends and receives length-prefixed messages over a stream socket: each frame is a 4-byte
 * little-endian length followed by that many payload bytes. A batch is gathered into one sendmsg
 * loop under m_sendMutex. Receives run under m_recvMutex and keep surplus bytes in the m_pending
 * read-ahead, bounded by m_pendingStart and m_pendingEnd, for the next Recv. A framing or I/O
 * failure goes through Fail, which sets m_broken once, logs and shuts the socket down, so later
 * sends and receives refuse. A timeout in Recv returns 0 and saves the partial frame, so the next
 * call resumes it.
 */
#include "platform/qtcpc/FramedConnection.h"

#include "platform/qtcpc/ITransportLog.h"
#include "platform/qtcpc/qtcpc.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

namespace qtcpc {

namespace {

// Read-ahead: enough for many small frames per read, and the most a single read puts
// into the caller's buffer beyond the frame it holds.
constexpr std::size_t kReadAhead = 64 * 1024;
constexpr std::size_t kHeader = 4;

std::int64_t NowMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

std::uint32_t LoadLength(const std::uint8_t* p)
{
    // Little-endian: the bytes 10 00 00 00 load as 16.
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

void StoreLength(std::uint8_t* p, std::uint32_t n)
{
    p[0] = std::uint8_t(n);
    p[1] = std::uint8_t(n >> 8);
    p[2] = std::uint8_t(n >> 16);
    p[3] = std::uint8_t(n >> 24);
}

}  // namespace

FramedConnection::FramedConnection(int fd) : m_fd(fd), m_pending(kReadAhead)
{
    int on = 1;
    // Disables Nagle's algorithm, so small frames go out at once instead of waiting to be
    // coalesced.
    setsockopt(m_fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

FramedConnection::~FramedConnection()
{
    if (m_fd >= 0) {
        close(m_fd);
    }
}

bool FramedConnection::HasBuffered()
{
    std::lock_guard<std::mutex> lock(m_recvMutex);
    return m_pendingEnd > m_pendingStart;
}

void FramedConnection::Shutdown()
{
    m_broken.store(true);
    // Uses shutdown instead of close, so a thread blocked in recvmsg or poll wakes up while m_fd
    // stays valid until destruction.
    shutdown(m_fd, SHUT_RDWR);
}

int FramedConnection::Fail(int level, const char* what, long value)
{
    // exchange lets only the first failure log; later failures still shut the socket down.
    if (!m_broken.exchange(true)) {
        if (value >= 0) {
            LogLine(level, "qtcpc: connection %d: %s (%ld), connection closed\n", m_fd, what, value);
        } else {
            LogLine(level, "qtcpc: connection %d: %s\n", m_fd, what);
        }
    }
    shutdown(m_fd, SHUT_RDWR);
    return -1;
}

int FramedConnection::Send(const void* data, int length)
{
    // On success Send reports the payload length, without the 4-byte header.
    return SendBatch(&data, &length, 1) == 1 ? length : -1;
}

int FramedConnection::SendBatch(const void* const* data, const int* lengths, int count)
{
    if (data == nullptr || lengths == nullptr || count < 1 || count > kMaxBatch) {
        LogLine(kLogError, "qtcpc: connection %d: refused to send a batch of %d messages\n", m_fd, count);
        return -1;
    }
    for (int i = 0; i < count; ++i) {
        // Every message is checked before any byte is sent, so a refused batch sends nothing.
        if (data[i] == nullptr || lengths[i] <= 0 || std::uint32_t(lengths[i]) > kMaxMessage) {
            LogLine(kLogError, "qtcpc: connection %d: refused to send a message of %d bytes\n", m_fd, lengths[i]);
            return -1;
        }
    }
    std::lock_guard<std::mutex> lock(m_sendMutex);
    if (m_broken.load()) {
        return -1;
    }
    // The headers live on the stack; each message takes two iovec entries, its header and then its
    // payload.
    std::uint8_t headers[kMaxBatch][kHeader];
    iovec iov[2 * kMaxBatch];
    for (int i = 0; i < count; ++i) {
        StoreLength(headers[i], std::uint32_t(lengths[i]));
        iov[2 * i] = {headers[i], kHeader};
        iov[2 * i + 1] = {const_cast<void*>(data[i]), std::size_t(lengths[i])};
    }
    iovec* next = iov;
    int left = 2 * count;
    while (left > 0) {
        msghdr msg{};
        msg.msg_iov = next;
        msg.msg_iovlen = std::size_t(left);
        // MSG_NOSIGNAL turns a write to a closed peer into an EPIPE error instead of a SIGPIPE.
        ssize_t sent = sendmsg(m_fd, &msg, MSG_NOSIGNAL);
        if (sent < 0) {
            if (errno == EINTR) {
                continue;
            }
            // A frame cut in the middle leaves the stream unusable.
            return Fail(kLogImportant, "send failed, errno", long(errno));
        }
        std::size_t done = std::size_t(sent);
        // Drops the entries that were sent in full: with entries of 4 and 100 bytes and 50 sent,
        // the header goes and the payload advances by 46, leaving its last 54 bytes.
        while (left > 0 && done >= next->iov_len) {
            done -= next->iov_len;
            ++next;
            --left;
        }
        if (left > 0) {
            next->iov_base = static_cast<std::uint8_t*>(next->iov_base) + done;
            next->iov_len -= done;
        }
    }
    return count;
}

FramedConnection::Wait FramedConnection::WaitReadable(std::int64_t deadlineMs)
{
    for (;;) {
        int limit = -1;
        if (deadlineMs >= 0) {
            // The time left is recomputed on every pass, so retries after EINTR never stretch the
            // deadline.
            std::int64_t left = deadlineMs - NowMs();
            if (left <= 0) {
                return Wait::Timeout;
            }
            limit = int(std::min<std::int64_t>(left, INT_MAX));
        }
        pollfd pfd{m_fd, POLLIN, 0};
        // Any returned event, including POLLHUP or POLLERR, counts as ready; the next recvmsg then
        // reports the end or the error.
        int r = poll(&pfd, 1, limit);
        if (r > 0) {
            return Wait::Ready;
        }
        if (r < 0 && errno != EINTR) {
            return Wait::Ended;
        }
    }
}

long FramedConnection::ReadSome(iovec* iov, int count, std::int64_t deadlineMs)
{
    for (;;) {
        msghdr msg{};
        msg.msg_iov = iov;
        msg.msg_iovlen = std::size_t(count);
        // Without a limit the read itself waits (Shutdown wakes it); with one, try first:
        // data usually waits already, so the poll is needed only when it does not.
        ssize_t got = recvmsg(m_fd, &msg, deadlineMs < 0 ? 0 : MSG_DONTWAIT);
        if (got > 0) {
            return long(got);
        }
        // recvmsg returns 0 when the peer has closed; ReadSome returns 0 only on timeout.
        if (got == 0) {
            return -1;
        }
        if (errno == EINTR) {
            continue;
        }
        if (errno != EAGAIN && errno != EWOULDBLOCK) {
            return -1;
        }
        switch (WaitReadable(deadlineMs)) {
        case Wait::Ready: break;
        case Wait::Timeout: return 0;
        case Wait::Ended: return -1;
        }
    }
}

// Saves a header and the payload read so far, so the next Recv finds a complete header, copies
// have bytes out, and then reads the rest.
void FramedConnection::KeepPartialFrame(std::uint32_t length, const std::uint8_t* payload, std::size_t have)
{
    // Only reached when the read-ahead is empty: the frame took all of it.
    if (m_pending.size() < kHeader + have) {
        m_pending.resize(kHeader + have);
    }
    StoreLength(m_pending.data(), length);
    if (have > 0) {
        std::memcpy(m_pending.data() + kHeader, payload, have);
    }
    m_pendingStart = 0;
    m_pendingEnd = kHeader + have;
}

int FramedConnection::EndedBeforeFrame()
{
    // Leftover bytes at the end of the stream are part of a header; none means the peer closed
    // cleanly between frames.
    if (m_pendingEnd > 0) {
        return Fail(kLogError, "connection ended inside a frame header, bytes", long(m_pendingEnd));
    }
    return Fail(kLogInfo, "connection closed by the peer", -1);
}

int FramedConnection::Recv(void* buffer, int capacity, int timeoutMs)
{
    if (buffer == nullptr || capacity <= 0) {
        return -1;
    }
    std::lock_guard<std::mutex> lock(m_recvMutex);
    if (m_broken.load()) {
        return -1;
    }
    // One deadline covers the header and payload reads, so timeoutMs bounds the whole call.
    const std::int64_t deadline = timeoutMs < 0 ? -1 : NowMs() + timeoutMs;
    auto* out = static_cast<std::uint8_t*>(buffer);
    const std::size_t room = std::size_t(capacity);

    std::uint32_t length = 0;
    std::size_t have = 0;  // payload bytes already in the caller's buffer
    // Fast path: a whole header is already buffered from an earlier read-ahead.
    if (m_pendingEnd - m_pendingStart >= kHeader) {
        length = LoadLength(m_pending.data() + m_pendingStart);
        m_pendingStart += kHeader;
    } else {
        // Header bytes go to the read-ahead, what follows straight to the caller.
        const std::size_t part = m_pendingEnd - m_pendingStart;
        if (part > 0 && m_pendingStart > 0) {
            std::memmove(m_pending.data(), m_pending.data() + m_pendingStart, part);
        }
        m_pendingStart = 0;
        m_pendingEnd = part;
        // At most kReadAhead bytes beyond the header go straight into the caller's buffer.
        const std::size_t direct = std::min(room, kReadAhead);
        // A buffer smaller than the read-ahead takes small frames: read ahead, so that one
        // read serves many of them.
        while (room < kReadAhead && m_pendingEnd < kHeader) {
            iovec iov{m_pending.data() + m_pendingEnd, m_pending.size() - m_pendingEnd};
            long got = ReadSome(&iov, 1, deadline);
            if (got == 0) {
                return 0;
            }
            if (got < 0) {
                return EndedBeforeFrame();
            }
            m_pendingEnd += std::size_t(got);
        }
        while (m_pendingEnd < kHeader) {
            // The scatter read completes the header in m_pending and puts any further bytes
            // straight into out, so a large frame is not copied twice.
            iovec iov[2] = {{m_pending.data() + m_pendingEnd, kHeader - m_pendingEnd}, {out, direct}};
            long got = ReadSome(iov, 2, deadline);
            if (got == 0) {
                return 0;
            }
            if (got < 0) {
                return EndedBeforeFrame();
            }
            const std::size_t total = m_pendingEnd + std::size_t(got);
            m_pendingEnd = std::min(total, kHeader);
            // have counts the bytes past the header that landed in out: with 2 header bytes
            // pending and 10 read, the header gets 2 more and have is 8.
            have = total - m_pendingEnd;
        }
        length = LoadLength(m_pending.data());
        if (m_pendingEnd > kHeader) {
            m_pendingStart = kHeader;  // read ahead: the frame's bytes wait in the buffer
        } else {
            m_pendingStart = m_pendingEnd = 0;
        }
    }

    // The length is checked before anything is used, and a frame of 0 bytes is refused like an
    // oversized one.
    if (length < 1 || length > kMaxMessage) {
        return Fail(kLogError, "frame length out of range", long(length));
    }
    // A frame that does not fit is not skipped; the connection is failed, because its payload
    // cannot be consumed.
    if (length > room) {
        return Fail(kLogError, "frame larger than the receive buffer", long(length));
    }

    if (have > length) {
        // The read ran into the next frames: keep them.
        m_pendingStart = 0;
        // The bytes past this frame move to the front of m_pending, which is empty on this path;
        // they fit because direct never exceeds kReadAhead.
        m_pendingEnd = have - length;
        std::memcpy(m_pending.data(), out + length, m_pendingEnd);
        have = length;
    } else if (have == 0 && m_pendingEnd > m_pendingStart) {
        // Otherwise the payload starts in the read-ahead, and what is there is copied out, up to
        // the frame's end.
        have = std::min<std::size_t>(length, m_pendingEnd - m_pendingStart);
        std::memcpy(out, m_pending.data() + m_pendingStart, have);
        m_pendingStart += have;
    }
    if (m_pendingStart == m_pendingEnd) {
        m_pendingStart = m_pendingEnd = 0;
        // Once empty, the read-ahead goes back to its normal size if KeepPartialFrame grew it for
        // a large frame.
        if (m_pending.size() > kReadAhead) {
            m_pending.resize(kReadAhead);
            m_pending.shrink_to_fit();
        }
    }

    while (have < length) {
        // The rest of the payload is read straight into out and never past length, so nothing of
        // the next frame is taken here.
        iovec iov{out + have, length - have};
        long got = ReadSome(&iov, 1, deadline);
        if (got == 0) {
            // On timeout the bytes already in out are saved, so a retry can still return the whole
            // frame.
            KeepPartialFrame(length, out, have);
            return 0;
        }
        if (got < 0) {
            return Fail(kLogError, "connection ended inside a frame, bytes missing", long(length - have));
        }
        have += std::size_t(got);
    }
    return int(length);
}

}  // namespace qtcpc
