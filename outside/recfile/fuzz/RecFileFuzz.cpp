// The recording parser on any bytes as a file: the scan, every chunk up to the end of the
// readable part, and seeks across the recording must stay inside the input and agree with
// each other.

#include <cstdlib>
#include <vector>

#include "outside/recfile/RecFileParser.h"
#include "outside/recfile/RecMemorySource.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    CRecMemorySource source(data, size);
    CRecFileParser parser(source);
    if (!parser.Scan())
        return 0;
    if (parser.End() > size || parser.End() < parser.FirstChunk())
        std::abort();

    std::vector<std::uint8_t> bytes;
    CRecFileParser::Chunk chunk;
    std::uint64_t records = 0;
    std::uint32_t last = 0;
    for (std::uint64_t offset = parser.FirstChunk(); offset < parser.End(); offset = chunk.next) {
        if (!parser.ReadChunk(offset, chunk, bytes, 0xFFFF) || chunk.next <= offset)
            std::abort();
        if (chunk.head.kind == recfile::kChunkRecord) {
            ++records;
            last = chunk.head.timeMs;
        }
    }
    if (records != parser.RecordCount() || last != parser.Duration())
        std::abort();

    for (std::uint32_t t : {0u, 1u, parser.Duration() / 2, parser.Duration(), parser.Duration() + 1}) {
        const std::uint64_t offset = parser.SeekOffset(t);
        if (offset > parser.End())
            std::abort();
        if (offset < parser.End() &&
            (!parser.ReadChunk(offset, chunk, bytes, 0) || chunk.head.kind != recfile::kChunkRecord ||
             chunk.head.timeMs < t))
            std::abort();
    }
    return 0;
}
