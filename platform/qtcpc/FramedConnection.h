#pragma once
// One framed connection over a connected stream socket; the client handles of qtcpc and
// the reference servers both speak through it.

#include "platform/qtcpc/Listener.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

struct iovec;

namespace qtcpc {

class FramedConnection {
public:
    explicit FramedConnection(int fd);  // takes ownership of a connected socket
    ~FramedConnection();
    FramedConnection(const FramedConnection&) = delete;
    FramedConnection& operator=(const FramedConnection&) = delete;

    // length on success, -1 on failure: a length outside 1..kMaxMessage is refused and
    // sends nothing; any other failure breaks the connection.
    int Send(const void* data, int length);
    // Several messages with one write where the stream takes them: each stays its own frame
    // at the peer. count on success, -1 as Send fails (nothing is sent when one message is
    // refused). At most kMaxBatch messages.
    static constexpr int kMaxBatch = 32;
    int SendBatch(const void* const* data, const int* lengths, int count);
    // Length of one message; 0 on timeout (timeoutMs < 0 waits for ever); -1 when the
    // connection ended, was shut down, or sent a frame that does not fit capacity or has a
    // length outside 1..kMaxMessage.
    int Recv(void* buffer, int capacity, int timeoutMs);
    // Wakes any thread blocked in Recv or Send; later calls fail.
    void Shutdown();
    bool IsBroken() const { return m_broken.load(); }
    // For a server that polls many connections: Fd() turns readable on new bytes only,
    // while bytes already read ahead wait here; Recv takes them first.
    int Fd() const { return m_fd; }
    bool HasBuffered();

private:
    enum class Wait { Ready, Timeout, Ended };
    // Waits until the socket is readable or the deadline (ms of the steady clock, <0 for
    // none) passes.
    Wait WaitReadable(std::int64_t deadlineMs);
    // One read into the iovecs; bytes read, 0 on timeout, -1 when the connection ended.
    long ReadSome(struct iovec* iov, int count, std::int64_t deadlineMs);
    // Keeps a frame cut short by the time limit for the next receive.
    void KeepPartialFrame(std::uint32_t length, const std::uint8_t* payload, std::size_t have);
    // Ends the connection with a trace line (none when it was shut down on purpose);
    // value < 0 is left out of the line.
    int Fail(int level, const char* what, long value);
    // The connection ended before a whole frame header arrived.
    int EndedBeforeFrame();

    int m_fd;
    std::atomic<bool> m_broken{false};
    std::mutex m_sendMutex;
    std::mutex m_recvMutex;
    // Bytes received beyond the last whole frame (several frames in one read), or the
    // start of a frame whose rest did not arrive within the last time limit.
    std::vector<std::uint8_t> m_pending;
    std::size_t m_pendingStart = 0;
    std::size_t m_pendingEnd = 0;
};

}  // namespace qtcpc
