// The recording parser on any bytes as a file: the scan, every chunk up to the end of the
// readable part, and seeks across the recording must stay inside the input and agree with
// each other. Each input is tried as it is and with its checks made good, so that the
// fuzzer reaches past the CRCs to the lengths, kinds and times.

#include <cstdlib>
#include <vector>

#include "outside/recfile/RecFileParser.h"
#include "outside/recfile/RecMemorySource.h"
#include "platform/LittleEndian.h"

namespace {

// Rewrites the CRCs of every chunk the length fields lead to.
void MakeChecksGood(std::vector<std::uint8_t>& file)
{
    std::size_t offset = recfile::kFileStartSize;
    while (offset + recfile::kChunkHeadSize <= file.size()) {
        std::uint8_t* at = file.data() + offset;
        recfile::ChunkHead head;
        head.kind = static_cast<std::uint16_t>(at[0] | (at[1] << 8));
        head.type = static_cast<std::uint16_t>(at[2] | (at[3] << 8));
        head.flag = qv::GetLe32(at + 4);
        head.length = qv::GetLe32(at + 8);
        head.timeMs = qv::GetLe32(at + 12);
        const std::size_t left = file.size() - offset - recfile::kChunkHeadSize;
        if (head.length <= left)
            head.dataCrc = recfile::DataCrc(at + recfile::kChunkHeadSize, head.length);
        recfile::EncodeChunkHead(head, at);
        if (head.length > left)
            break;
        offset += recfile::kChunkHeadSize + head.length;
    }
}

void Check(const std::uint8_t* data, std::size_t size)
{
    CRecMemorySource source(data, size);
    CRecFileParser parser(source);
    if (!parser.Scan())
        return;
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
        if (offset < parser.End() && (!parser.ReadChunk(offset, chunk, bytes, 0) ||
                                      chunk.head.kind != recfile::kChunkRecord || chunk.head.timeMs < t))
            std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Check(data, size);
    std::vector<std::uint8_t> fixed(data, data + size);
    MakeChecksGood(fixed);
    Check(fixed.data(), fixed.size());
    return 0;
}
