#pragma once
// Writes one recording file (layout: RecFileLayout.h). Chunks collect in a buffer of its
// own that goes to the file when it is full, at the first write that finds its oldest
// bytes a second old (the client writes a state record every second, so a crash of the
// program loses about a second) and on Close. The first failed write
// ends the file: every later call reports failure, and the file reads up to the last
// whole chunk that reached it.
// Thread-safe: each call takes the writer's lock.

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "outside/recfile/RecFileLayout.h"
#include "platform/Clock.h"

class CRecFileWriter {
public:
    explicit CRecFileWriter(qv::IClock& clock);
    ~CRecFileWriter();  // closes the file
    CRecFileWriter(const CRecFileWriter&) = delete;
    CRecFileWriter& operator=(const CRecFileWriter&) = delete;

    // Creates (or empties) the file at path, as given. The clock's time 0 is now.
    bool Open(const char* path);
    // header: kRecHeaderSize bytes.
    bool WriteHeader(const void* header);
    // stream: kRecStreamSize bytes. The stream's index from 1, or 0 on failure.
    int AddStream(const void* stream);
    // type: a REC_STREAM_TYPE other than REC_STREAM_END.
    bool Write(std::uint32_t type, std::uint32_t flag, const void* data, std::uint32_t length);
    // True when every chunk reached the file.
    bool Close();

private:
    static constexpr std::size_t kBufferSize = 64 * 1024;
    static constexpr std::uint32_t kFlushAfterMs = 1000;

    bool AddChunk(const recfile::ChunkHead& head, const void* data);
    // Writes the buffer and then extra; false (and the writer failed) when a write fails.
    bool Flush(const void* extra = nullptr, std::size_t extraSize = 0);
    bool Fail(const char* what);
    std::uint32_t Now();

    qv::IClock& m_clock;
    std::mutex m_mutex;  // guards everything below
    int m_fd = -1;
    bool m_failed = false;
    std::string m_path;
    std::uint32_t m_openTick = 0;
    std::uint32_t m_lastTime = 0;
    std::uint32_t m_bufferSince = 0;  // tick of the oldest byte in the buffer
    std::vector<std::uint8_t> m_buffer;
    int m_streams = 0;
};
