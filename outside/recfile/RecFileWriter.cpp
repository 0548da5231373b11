/*
 * Writes a recording as a file start followed by chunks, each a head (kind, type, flag, length,
 * time, data CRC) and its bytes. Every public call takes m_mutex and passes through AddChunk,
 * which stamps the time from Now, computes the CRC and appends to m_buffer. Flush sends the
 * buffer, and optionally one oversized payload after it, with writev. Fail marks the writer dead
 * and drops the buffer, so every later AddChunk and Flush returns false. Open must come first, and
 * Close flushes and releases the descriptor.
 */
#include "outside/recfile/RecFileWriter.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/uio.h>
#include <unistd.h>

#include "common/TraceLog.h"
#include "outside/recfile/RecFormat.h"

using recfile::ChunkHead;

CRecFileWriter::CRecFileWriter(qv::IClock& clock) : m_clock(clock) {}

CRecFileWriter::~CRecFileWriter()
{
    Close();
}

bool CRecFileWriter::Open(const char* path)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Refuses a second Open while a file is still open, and refuses null or empty paths.
    if (m_fd >= 0 || path == nullptr || *path == '\0')
        return false;
    // A recording is its user's alone.
    const int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        WriteTraceLevel(TRACE_LEVEL_ERROR, "QRecWriter: cannot create %s (errno %d)\n", path, errno);
        return false;
    }
    m_fd = fd;
    m_failed = false;
    m_path = path;
    m_openTick = m_clock.TickMs();
    m_lastTime = 0;
    m_streams = 0;
    m_buffer.clear();
    m_buffer.reserve(kBufferSize);
    // The buffer starts out holding the encoded file start, and the Flush below writes it.
    m_buffer.resize(recfile::kFileStartSize);
    recfile::EncodeFileStart(m_buffer.data());
    // The file start goes out at once, so that even a recording that dies early is one.
    return Flush();
}

bool CRecFileWriter::WriteHeader(const void* header)
{
    if (header == nullptr)
        return false;
    ChunkHead head;
    head.kind = recfile::kChunkHeaderBlock;
    head.length = kRecHeaderSize;
    std::lock_guard<std::mutex> lock(m_mutex);
    return AddChunk(head, header);
}

int CRecFileWriter::AddStream(const void* stream)
{
    if (stream == nullptr)
        return 0;
    std::lock_guard<std::mutex> lock(m_mutex);
    ChunkHead head;
    head.kind = recfile::kChunkStream;
    // Streams are numbered from 1 in the order they are added. The counter moves only after the
    // chunk is accepted, so a failed AddStream does not use up a number.
    head.flag = static_cast<std::uint32_t>(m_streams + 1);
    head.length = kRecStreamSize;
    if (!AddChunk(head, stream))
        return 0;
    return ++m_streams;
}

bool CRecFileWriter::Write(std::uint32_t type, std::uint32_t flag, const void* data, std::uint32_t length)
{
    // Type 0 would read back as the end of the recording.
    if (type == REC_STREAM_END || type > 0xFFFF || (data == nullptr && length != 0))
        return false;
    ChunkHead head;
    head.kind = recfile::kChunkRecord;
    head.type = static_cast<std::uint16_t>(type);
    head.flag = flag;
    head.length = length;
    std::lock_guard<std::mutex> lock(m_mutex);
    return AddChunk(head, data);
}

bool CRecFileWriter::Close()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_fd < 0)
        return false;
    // The descriptor is closed even when the flush fails. A close error is reported only if the
    // flush succeeded, and any earlier failure makes the result false.
    bool ok = Flush();
    if (close(m_fd) != 0 && ok)
        ok = Fail("close");
    m_fd = -1;
    // Assigning an empty vector also gives back the buffer's reserved capacity.
    m_buffer = {};
    return ok && !m_failed;
}

std::uint32_t CRecFileWriter::Now()
{
    // Times never go back, whatever the clock does, so the file stays in time order.
    const std::int32_t elapsed = qv::TickDiff(m_clock.TickMs(), m_openTick);
    // A negative elapsed time counts as 0, and the result never drops below the last time handed
    // out: with 500 given last and the clock at 480, the chunk still gets 500.
    const std::uint32_t now = elapsed > 0 ? static_cast<std::uint32_t>(elapsed) : 0;
    if (now > m_lastTime)
        m_lastTime = now;
    return m_lastTime;
}

bool CRecFileWriter::AddChunk(const ChunkHead& chunk, const void* data)
{
    if (m_fd < 0 || m_failed)
        return false;
    ChunkHead head = chunk;
    head.timeMs = Now();
    head.dataCrc = recfile::DataCrc(data, head.length);
    const std::uint32_t tick = m_clock.TickMs();
    // An empty buffer takes the current tick as the age of its oldest byte, which the one-second
    // test below measures from.
    if (m_buffer.empty())
        m_bufferSince = tick;
    const std::size_t size = recfile::kChunkHeadSize + head.length;
    // What is already held is written first when the new chunk would overflow the buffer. For
    // example, 60000 bytes held plus a chunk with 6000 data bytes exceeds 65536, so those 60000 go
    // out before the new head is added.
    if (m_buffer.size() + size > kBufferSize && !Flush())
        return false;
    const std::size_t at = m_buffer.size();
    m_buffer.resize(at + recfile::kChunkHeadSize);
    recfile::EncodeChunkHead(head, m_buffer.data() + at);
    // The data of a chunk bigger than the whole buffer is not copied. Its head sits at the end of
    // the buffer, and its bytes follow in the same writev, so head and data reach the file in
    // order.
    if (size > kBufferSize)
        return Flush(data, head.length);
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    m_buffer.insert(m_buffer.end(), bytes, bytes + head.length);
    if (qv::TickDiff(tick, m_bufferSince) >= static_cast<std::int32_t>(kFlushAfterMs))
        return Flush();
    return true;
}

bool CRecFileWriter::Flush(const void* extra, std::size_t extraSize)
{
    if (m_failed)
        return false;
    iovec parts[2] = {{m_buffer.data(), m_buffer.size()}, {const_cast<void*>(extra), extraSize}};
    int first = 0;
    while (first < 2) {
        if (parts[first].iov_len == 0) {
            ++first;
            continue;
        }
        // writev may write only part of what it is given. The loop below moves across both parts
        // by the bytes written. With 100 buffered bytes and 100000 extra, a write of 70000 empties
        // part 0 and advances part 1 by 69900.
        const ssize_t n = writev(m_fd, parts + first, 2 - first);
        if (n < 0 && errno == EINTR)
            continue;
        // A zero-byte write, or an error other than EINTR, ends the recording for good.
        if (n <= 0)
            return Fail("write");
        std::size_t done = static_cast<std::size_t>(n);
        for (int i = first; i < 2 && done > 0; ++i) {
            const std::size_t take = std::min(done, parts[i].iov_len);
            parts[i].iov_base = static_cast<std::uint8_t*>(parts[i].iov_base) + take;
            parts[i].iov_len -= take;
            done -= take;
        }
    }
    m_buffer.clear();
    m_bufferSince = m_clock.TickMs();
    return true;
}

bool CRecFileWriter::Fail(const char* what)
{
    // Only the first failure is logged, and errno is read before anything else could change it.
    if (!m_failed)
        WriteTraceLevel(TRACE_LEVEL_ERROR, "QRecWriter: %s failed on %s (errno %d); the recording ends here\n", what,
                        m_path.c_str(), errno);
    m_failed = true;
    m_buffer.clear();
    return false;
}
