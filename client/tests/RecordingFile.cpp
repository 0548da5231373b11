/*
 * Reads a recording back for tests: the file is opened and scanned, then its chunks are walked
 * from the first to the end, keeping record chunks as Records and stream chunks as fixed-size
 * descriptions. RecordingsIn turns the names the recording list finds into sorted full paths.
 */
#include "client/tests/RecordingFile.h"

#include <algorithm>
#include <cstring>

#include "client/panels/DlgRecordList.h"
#include "outside/recfile/RecFileParser.h"
#include "outside/recfile/RecFileSource.h"

namespace rectest {

std::vector<Record> Recording::OfType(std::uint16_t type) const
{
    std::vector<Record> out;
    for (const Record& record : records)
        if (record.type == type)
            out.push_back(record);
    return out;
}

std::uint32_t Recording::HeaderInt(std::size_t offset) const
{
    std::uint32_t value = 0;
    // Four bytes at offset, in host byte order; offset must be at most the header size minus four.
    std::memcpy(&value, header.data() + offset, 4);
    return value;
}

Recording ReadRecording(const std::string& path)
{
    Recording out;
    CRecFileSource source;
    // A file that fails to open or scan gives a Recording with opened false and nothing in it.
    if (!source.Open(path.c_str()))
        return out;
    CRecFileParser parser(source);
    if (!parser.Scan())
        return out;
    out.opened = true;
    out.hasHeader = parser.HasHeader();
    out.header = parser.Header();
    std::vector<std::uint8_t> data;
    for (std::uint64_t offset = parser.FirstChunk(); offset < parser.End();) {
        CRecFileParser::Chunk chunk;
        // Reads at most 1 << 20 bytes of data; a failed read ends the walk, keeping the chunks
        // read before it.
        if (!parser.ReadChunk(offset, chunk, data, 1 << 20))
            break;
        if (chunk.head.kind == recfile::kChunkRecord && chunk.dataRead)
            out.records.push_back({chunk.head.type, chunk.head.flag, chunk.head.timeMs,
                                   std::vector<std::uint8_t>(data.begin(), data.begin() + chunk.head.length)});
        // Stream chunks of any other length are skipped.
        if (chunk.head.kind == recfile::kChunkStream && chunk.dataRead && chunk.head.length == kRecStreamSize) {
            std::array<std::uint8_t, kRecStreamSize> description{};
            std::copy_n(data.begin(), kRecStreamSize, description.begin());
            out.streams.push_back(description);
        }
        offset = chunk.next;
    }
    return out;
}

std::vector<std::string> RecordingsIn(const std::string& folder)
{
    std::vector<std::string> out;
    for (const std::string& name : CDlgRecordList::FindRecordings(folder))
        out.push_back(folder + "/" + name);
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace rectest
