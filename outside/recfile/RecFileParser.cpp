/*
 * Walks a recording's chunks through the byte source. Scan checks the file start, then steps from
 * chunk to chunk, verifying every head and the bytes of header blocks and stream descriptions. It
 * stops at the first chunk that breaks the layout, records that offset as End, keeps the first
 * header block and builds the time index. ReadChunk and SeekOffset use only End and the index
 * afterwards, reading heads again instead of keeping them.
 */
#include "outside/recfile/RecFileParser.h"

#include <algorithm>
#include <iterator>

#include "common/TraceLog.h"

using recfile::ChunkHead;
using recfile::kChunkHeadSize;

namespace {

// A record starts a new index entry when its whole second differs from the last entry's: times
// 1800 then 2500 give 1 and 2, so 2500 gets an entry.
constexpr std::uint32_t kIndexStepMs = 1000;

// The fixed length a chunk of this kind must have; 0 when any length will do.
std::uint32_t FixedLength(std::uint16_t kind)
{
    switch (kind) {
    case recfile::kChunkHeaderBlock: return kRecHeaderSize;
    case recfile::kChunkStream: return kRecStreamSize;
    default: return 0;
    }
}

}  // namespace

bool CRecFileParser::ReadHead(std::uint64_t offset, ChunkHead& head)
{
    std::uint8_t bytes[kChunkHeadSize];
    return m_source.ReadAt(offset, bytes, sizeof bytes) == sizeof bytes && recfile::DecodeChunkHead(bytes, head);
}

bool CRecFileParser::ReadData(std::uint64_t offset, const ChunkHead& head, std::uint8_t* out)
{
    // An empty chunk is checked against the CRC of no bytes, without touching the source.
    if (head.length == 0)
        return head.dataCrc == recfile::DataCrc(nullptr, 0);
    return m_source.ReadAt(offset + kChunkHeadSize, out, head.length) == head.length &&
           recfile::DataCrc(out, head.length) == head.dataCrc;
}

bool CRecFileParser::Scan()
{
    std::uint8_t start[recfile::kFileStartSize];
    if (m_source.ReadAt(0, start, sizeof start) != sizeof start || !recfile::IsFileStart(start, sizeof start))
        return false;

    const std::uint64_t size = m_source.Size();
    std::uint64_t offset = FirstChunk();
    std::uint32_t lastTime = 0;
    // The first entry, time 0 at the first chunk, gives SeekOffset a base even when there are no
    // records.
    m_index.push_back({0, offset});
    const char* stop = nullptr;
    while (offset < size) {
        ChunkHead head;
        if (!ReadHead(offset, head)) {
            stop = "a damaged or cut-off chunk head";
            break;
        }
        const std::uint64_t next = offset + kChunkHeadSize + head.length;
        const std::uint32_t fixed = FixedLength(head.kind);
        if (next > size) {
            stop = "a chunk cut off by the end of the file";
            break;
        }
        // The time rule holds for chunks of every kind, skipped ones included; a record may not
        // carry REC_STREAM_END, since the reader uses that type for the end.
        if (head.timeMs < lastTime || (fixed != 0 && head.length != fixed) ||
            (head.kind == recfile::kChunkRecord && head.type == REC_STREAM_END)) {
            stop = "a chunk that breaks the layout";
            break;
        }
        // Only the first header block is read; a later one needs only the fixed length and passes
        // as a skipped chunk.
        if (head.kind == recfile::kChunkHeaderBlock && !m_hasHeader) {
            if (!ReadData(offset, head, m_header.data())) {
                stop = "a damaged header block";
                break;
            }
            m_hasHeader = true;
        } else if (head.kind == recfile::kChunkStream) {
            // Checked but not kept: the player learns the streams from the records.
            std::uint8_t description[kRecStreamSize];
            if (!ReadData(offset, head, description)) {
                stop = "a damaged stream description";
                break;
            }
        } else if (head.kind == recfile::kChunkRecord) {
            if (head.timeMs / kIndexStepMs != m_index.back().timeMs / kIndexStepMs)
                m_index.push_back({head.timeMs, offset});
            m_duration = head.timeMs;
            ++m_recordCount;
        }
        lastTime = head.timeMs;
        offset = next;
    }
    // Without a stop this is the file size; with one, the start of the offending chunk, so End
    // never covers it.
    m_end = offset;
    if (stop)
        WriteTraceLevel(TRACE_LEVEL_IMPORTANT, "QRecReader: the recording ends at byte %llu of %llu: %s\n",
                        static_cast<unsigned long long>(offset), static_cast<unsigned long long>(size), stop);
    return true;
}

bool CRecFileParser::ReadChunk(std::uint64_t offset, Chunk& chunk, std::vector<std::uint8_t>& data, std::size_t maxData)
{
    // Reset first, so a next or dataRead left from the previous chunk cannot survive a failed
    // read.
    chunk = Chunk{};
    if (offset >= m_end || !ReadHead(offset, chunk.head))
        return false;
    chunk.next = offset + kChunkHeadSize + chunk.head.length;
    if (chunk.next > m_end)
        return false;
    data.clear();
    // A longer chunk leaves data empty and dataRead false, but next is still set so the caller can
    // step over it.
    if (chunk.head.length <= maxData) {
        data.resize(chunk.head.length);
        chunk.dataRead = ReadData(offset, chunk.head, data.data());
    }
    return true;
}

std::uint64_t CRecFileParser::SeekOffset(std::uint32_t timeMs)
{
    // The last entry at or before timeMs: every record ahead of it is earlier than timeMs.
    auto it = std::upper_bound(m_index.begin(), m_index.end(), timeMs,
                               [](std::uint32_t t, const IndexEntry& e) { return t < e.timeMs; });
    // Example: entries at 0, 1200 and 2050 ms and timeMs 1900 pick the 1200 entry, and the loop
    // reads on to the first record at 1900 or later.
    std::uint64_t offset = it == m_index.begin() ? FirstChunk() : std::prev(it)->offset;
    while (offset < m_end) {
        ChunkHead head;
        if (!ReadHead(offset, head))
            return m_end;
        if (head.kind == recfile::kChunkRecord && head.timeMs >= timeMs)
            return offset;
        offset += kChunkHeadSize + head.length;
    }
    return m_end;
}
