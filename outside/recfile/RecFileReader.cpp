/*
 * Plays a recording back: Open scans the file once, and Play starts a thread that reads one chunk
 * at a time and hands each intact record to the callback when the clock reaches its time. All
 * playing state lives in a Playback shared by the reader and that thread under one mutex. MoveTo
 * resets the time anchors, and the moves counter makes the thread drop a chunk read before a Seek.
 * The mutex is released for each file read and each callback, so the callback may call Pause, Seek
 * or Close.
 */
#include "outside/recfile/RecFileReader.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "common/TraceLog.h"
#include "outside/recfile/RecFileParser.h"
#include "outside/recfile/RecFileSource.h"
#include "platform/LittleEndian.h"

// Shared by the reader and its playing thread, so that a Close from inside the callback
// can leave the thread to end by itself.
struct CRecFileReader::Playback {
    // parser keeps a reference to source, which is declared before it.
    Playback(RecReadCallback cb, void* ctx, qv::IClock& c) : callback(cb), context(ctx), clock(c), parser(source) {}

    void Run();
    // Delivery goes on from the chunk at offset, the recording's time being timeMs; under mutex.
    void MoveTo(std::uint64_t to, std::uint32_t timeMs);
    // The recording's time that playing has reached; under mutex.
    std::uint32_t MediaNow() const;
    void Deliver(std::unique_lock<std::mutex>& lock, std::uint16_t type, std::uint16_t id, const void* data,
                 std::uint16_t length, std::uint32_t timeMs);

    const RecReadCallback callback;
    void* const context;
    qv::IClock& clock;
    // Written by Open only, read-only afterwards.
    CRecFileSource source;
    CRecFileParser parser;
    bool opened = false;

    std::mutex mutex;              // guards everything below
    std::condition_variable wake;  // the playing thread waits here
    std::condition_variable idle;  // Pause and Close wait here for a running callback
    std::thread thread;
    bool playing = false;
    bool closing = false;
    bool inCallback = false;
    bool endDelivered = false;
    std::uint64_t offset = 0;       // the next chunk to look at
    std::uint64_t moves = 0;        // counts Seek and rewinds, so a chunk read meanwhile is dropped
    std::uint32_t mediaAnchor = 0;  // the recording's time when playing (re)started
    std::uint32_t tickAnchor = 0;   // the clock's tick at that moment
    bool skipLogged = false;
};

void CRecFileReader::Playback::MoveTo(std::uint64_t to, std::uint32_t timeMs)
{
    offset = to;
    mediaAnchor = timeMs;
    // Timing restarts now: MediaNow adds the ticks elapsed since tickAnchor to mediaAnchor.
    tickAnchor = clock.TickMs();
    endDelivered = false;
    ++moves;
}

std::uint32_t CRecFileReader::Playback::MediaNow() const
{
    if (!playing)
        return mediaAnchor;
    // A negative difference is clamped to 0, so the time never falls behind the anchor. Example:
    // anchor 5000 and 250 ms elapsed give 5250.
    const std::int32_t elapsed = qv::TickDiff(clock.TickMs(), tickAnchor);
    return mediaAnchor + static_cast<std::uint32_t>(std::max(elapsed, 0));
}

void CRecFileReader::Playback::Deliver(std::unique_lock<std::mutex>& lock, std::uint16_t type, std::uint16_t id,
                                       const void* data, std::uint16_t length, std::uint32_t timeMs)
{
    inCallback = true;
    // Unlocked for the callback, so it can call Pause, Seek or Close on this reader without
    // deadlocking; inCallback tells Pause a callback is running.
    lock.unlock();
    callback(context, type, id, data, length, timeMs);
    lock.lock();
    inCallback = false;
    idle.notify_all();
}

void CRecFileReader::Playback::Run()
{
    std::unique_lock<std::mutex> lock(mutex);
    std::vector<std::uint8_t> data;
    CRecFileParser::Chunk chunk;
    bool held = false;  // chunk and data hold the chunk at heldOffset, read at heldMoves
    std::uint64_t heldOffset = 0;
    std::uint64_t heldMoves = 0;
    bool deliverable = false;
    while (!closing) {
        if (!playing) {
            wake.wait(lock);
            continue;
        }
        // Past the last readable chunk, playing stops before the end marker goes out, so after
        // that callback the loop waits; endDelivered makes the next Play start over.
        if (offset >= parser.End()) {
            playing = false;
            endDelivered = true;
            mediaAnchor = parser.Duration();
            Deliver(lock, REC_STREAM_END, 0, nullptr, 0, parser.Duration());
            continue;
        }
        // A chunk is read again only when the position or the moves count changed, so waiting for
        // a record's time does not reread it on every pass.
        if (!held || heldOffset != offset || heldMoves != moves) {
            heldOffset = offset;
            heldMoves = moves;
            // The file read runs without the lock, so Seek, Pause and Close are not held up by
            // I/O.
            lock.unlock();
            // The 0xFFFF limit keeps each delivered length within the callback's 16-bit length.
            const bool ok = parser.ReadChunk(heldOffset, chunk, data, 0xFFFF);
            lock.lock();
            held = true;
            if (!ok)
                chunk.next = parser.End();  // the file changed under us: it ends here
            deliverable = ok && chunk.head.kind == recfile::kChunkRecord && chunk.dataRead;
            // Logged once per reader, for the first record passed over.
            if (ok && chunk.head.kind == recfile::kChunkRecord && !chunk.dataRead && !skipLogged) {
                skipLogged = true;
                WriteTraceLevel(TRACE_LEVEL_IMPORTANT,
                                "QRecReader: skipping a record of type %u and %u bytes (too long "
                                "for the callback or damaged)\n",
                                unsigned(chunk.head.type), unsigned(chunk.head.length));
            }
            continue;  // the state may have changed meanwhile
        }
        // Header blocks, stream descriptions, other kinds and unreadable records are stepped over
        // without waiting for their time.
        if (!deliverable) {
            offset = chunk.next;
            continue;
        }
        // Example: a record at 7300 ms with the playing time at 7000 waits 300 ms, in steps of at
        // most kPacingStepMs; a notify on wake cuts the wait short.
        const std::int64_t wait = std::int64_t(chunk.head.timeMs) - std::int64_t(MediaNow());
        if (wait > 0) {
            wake.wait_for(lock, std::chrono::milliseconds(std::min<std::int64_t>(wait, kPacingStepMs)));
            continue;
        }
        // offset moves on before the callback, so a Seek made inside it is not overwritten
        // afterwards.
        offset = chunk.next;
        Deliver(lock, chunk.head.type, static_cast<std::uint16_t>(chunk.head.flag), data.data(),
                static_cast<std::uint16_t>(data.size()), chunk.head.timeMs);
    }
}

CRecFileReader::CRecFileReader(RecReadCallback callback, void* context, qv::IClock& clock)
    : m_playback(std::make_shared<Playback>(callback, context, clock))
{}

CRecFileReader::~CRecFileReader()
{
    Close();
}

bool CRecFileReader::Open(const char* path)
{
    Playback& p = *m_playback;
    // strnlen stops after kMaxPath + 1 bytes, so an overlong path is rejected without reading
    // further.
    if (p.opened || path == nullptr || p.callback == nullptr || strnlen(path, kMaxPath + 1) > kMaxPath)
        return false;
    if (!p.source.Open(path)) {
        WriteTraceLevel(TRACE_LEVEL_ERROR, "QRecReader: cannot open %s (errno %d)\n", path, errno);
        return false;
    }
    // Scan fails only on the file start; a file damaged further on still opens and plays up to the
    // damage.
    if (!p.parser.Scan()) {
        WriteTraceLevel(TRACE_LEVEL_ERROR, "QRecReader: %s is not a recording\n", path);
        return false;
    }
    std::lock_guard<std::mutex> lock(p.mutex);
    p.offset = p.parser.FirstChunk();
    p.opened = true;
    return true;
}

std::uint32_t CRecFileReader::Duration() const
{
    return m_playback->opened ? m_playback->parser.Duration() : 0;
}

bool CRecFileReader::GetInfo(int out[83]) const
{
    const Playback& p = *m_playback;
    if (!p.opened || !p.parser.HasHeader() || out == nullptr)
        return false;
    const auto& header = p.parser.Header();
    static_assert(kRecHeaderSize == 83 * 4);
    // The 332-byte header block is handed out as 83 little-endian 32-bit values.
    for (std::size_t i = 0; i < kRecHeaderSize / 4; ++i)
        out[i] = static_cast<int>(qv::GetLe32(header.data() + 4 * i));
    return true;
}

bool CRecFileReader::Play()
{
    Playback& p = *m_playback;
    std::lock_guard<std::mutex> lock(p.mutex);
    if (!p.opened || p.closing)
        return false;
    if (p.playing)
        return true;
    // After the end marker, Play starts over from the first chunk at time 0.
    if (p.endDelivered)
        p.MoveTo(p.parser.FirstChunk(), 0);
    if (!p.thread.joinable()) {
        try {
            // The lambda holds the shared Playback, so the thread can keep running after the
            // reader is gone.
            p.thread = std::thread([self = m_playback] { self->Run(); });
        } catch (const std::system_error&) {
            WriteTraceLevel(TRACE_LEVEL_ERROR, "QRecReader: cannot start the playing thread\n");
            return false;
        }
    }
    p.tickAnchor = p.clock.TickMs();
    p.playing = true;
    p.wake.notify_all();
    return true;
}

bool CRecFileReader::Seek(std::uint32_t positionMs)
{
    Playback& p = *m_playback;
    if (!p.opened)
        return false;
    // Called outside the lock: the parser is read-only after Scan.
    const std::uint64_t offset = p.parser.SeekOffset(positionMs);
    std::lock_guard<std::mutex> lock(p.mutex);
    if (p.closing)
        return false;
    p.MoveTo(offset, positionMs);
    p.wake.notify_all();
    return true;
}

bool CRecFileReader::Pause()
{
    Playback& p = *m_playback;
    std::unique_lock<std::mutex> lock(p.mutex);
    if (!p.opened || p.closing)
        return false;
    if (p.playing) {
        // The playing time is frozen here and resumes from it on the next Play.
        p.mediaAnchor = p.MediaNow();
        p.playing = false;
        p.wake.notify_all();
    }
    // From inside the callback: the thread looks at `playing` before its next callback.
    if (std::this_thread::get_id() != p.thread.get_id())
        p.idle.wait(lock, [&p] { return !p.inCallback; });
    return true;
}

void CRecFileReader::Close()
{
    Playback& p = *m_playback;
    std::unique_lock<std::mutex> lock(p.mutex);
    p.closing = true;
    p.playing = false;
    p.wake.notify_all();
    // Taken under the lock, so a second Close finds no thread to join.
    std::thread thread = std::move(p.thread);
    lock.unlock();
    if (!thread.joinable())
        return;
    if (thread.get_id() == std::this_thread::get_id())
        thread.detach();  // it holds the playback and ends after this callback
    else
        thread.join();
}

bool CRecFileReader::IsPlaying() const
{
    std::lock_guard<std::mutex> lock(m_playback->mutex);
    return m_playback->playing;
}

void CRecFileReader::Wake()
{
    std::lock_guard<std::mutex> lock(m_playback->mutex);
    // Lets the playing thread check its state again before its pacing step runs out.
    m_playback->wake.notify_all();
}
