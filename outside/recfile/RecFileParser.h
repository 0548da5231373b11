#pragma once
// Reads the chunks of a recording (layout: RecFileLayout.h) from a byte source. Scan walks
// the file once and keeps what the reader needs afterwards: the header block, where the
// readable part ends, the duration and a sparse time index (one entry per second that holds
// records), so that a seek reads at most about one second of chunks and the memory kept
// stays small for a recording of any length.
// After Scan the parser is read-only: ReadChunk and SeekOffset may run on several threads.

#include <array>
#include <cstdint>
#include <vector>

#include "outside/recfile/IRecByteSource.h"
#include "outside/recfile/RecFileLayout.h"
#include "outside/recfile/RecFormat.h"

class CRecFileParser {
public:
    // One chunk as ReadChunk finds it.
    struct Chunk {
        recfile::ChunkHead head;
        std::uint64_t next = 0;  // offset of the chunk after it
        bool dataRead = false;   // the bytes are in the caller's buffer and passed their check
    };

    explicit CRecFileParser(IRecByteSource& source) : m_source(source) {}

    // False when the source does not start as a recording. A damaged or cut-off tail is not
    // an error: the recording ends before it.
    bool Scan();

    bool HasHeader() const { return m_hasHeader; }
    const std::array<std::uint8_t, kRecHeaderSize>& Header() const { return m_header; }
    std::uint32_t Duration() const { return m_duration; }  // time of the last record
    std::uint64_t RecordCount() const { return m_recordCount; }
    std::uint64_t FirstChunk() const { return recfile::kFileStartSize; }
    std::uint64_t End() const { return m_end; }  // the readable part ends here
    std::size_t IndexSize() const { return m_index.size(); }

    // Reads the chunk at offset (a chunk boundary below End). Its bytes go into data when
    // the chunk is not longer than maxData; they are checked against the head's CRC.
    // False when the head cannot be read or fails its check.
    bool ReadChunk(std::uint64_t offset, Chunk& chunk, std::vector<std::uint8_t>& data, std::size_t maxData);

    // The offset of the first record at or after timeMs (End when there is none).
    std::uint64_t SeekOffset(std::uint32_t timeMs);

private:
    struct IndexEntry {
        std::uint32_t timeMs;
        std::uint64_t offset;
    };

    bool ReadHead(std::uint64_t offset, recfile::ChunkHead& head);
    // The chunk's bytes into out (head.length bytes), checked against the head's CRC.
    bool ReadData(std::uint64_t offset, const recfile::ChunkHead& head, std::uint8_t* out);

    IRecByteSource& m_source;
    bool m_hasHeader = false;
    std::array<std::uint8_t, kRecHeaderSize> m_header{};
    std::uint32_t m_duration = 0;
    std::uint64_t m_recordCount = 0;
    std::uint64_t m_end = recfile::kFileStartSize;
    std::vector<IndexEntry> m_index;  // ascending in time and offset
};
