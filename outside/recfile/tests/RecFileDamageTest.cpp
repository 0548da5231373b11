// Recordings cut off or damaged on disk: the reader plays what is whole, refuses what is
// not a recording, and a writer that died without Close leaves a readable file.

#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "outside/recfile/RecFileLayout.h"
#include "outside/recfile/RecFileReader.h"
#include "outside/recfile/tests/RecTestSupport.h"
#include "platform/tests/TempDir.h"

using rectest::Collector;
using rectest::Record;

namespace {

// Three records at 0, 100 and 200 ms, with payloads of 5, 6 and 12 bytes.
const std::vector<Record> kThree = {
    {REC_STREAM_AUDIO, 1, "first", 0},
    {REC_STREAM_VIDEO, 1, "second", 100},
    {REC_STREAM_CHAT, 4, "third record", 200},
};

// Offsets of the chunks in a file written by WriteRecording with a header: file start,
// header block, six streams, then the records.
constexpr std::size_t kFirstRecord = 16 + (24 + 332) + 6 * (24 + 68);

// Adds the chunk size (24-byte head plus payload) of each earlier record to kFirstRecord, which is
// 924. RecordOffset(1) is 953, RecordOffset(2) is 983, and RecordOffset(3), 1019, is the end of
// the file.
std::size_t RecordOffset(std::size_t i)
{
    std::size_t offset = kFirstRecord;
    for (std::size_t k = 0; k < i; ++k)
        offset += 24 + kThree[k].bytes.size();
    return offset;
}

// Plays a file to its end on a hand-moved clock; -1 when it does not open.
struct PlayResult {
    // When Open fails, opened stays 0 and duration and records stay empty.
    int opened = 0;
    std::uint32_t duration = 0;
    std::vector<Collector::Delivered> records;
};

PlayResult PlayToEnd(const std::string& path)
{
    PlayResult result;
    qv::ManualClock clock;
    Collector collector;
    CRecFileReader reader(&Collector::Callback, &collector, clock);
    if (!reader.Open(path.c_str()))
        return result;
    result.opened = 1;
    result.duration = reader.Duration();
    EXPECT_TRUE(reader.Play());
    // Moving the clock 100 s past every record time in these files and waking the reader makes all
    // records due at once.
    clock.Advance(100000);
    reader.Wake();
    // Playback ends with REC_STREAM_END, and exactly one such end must arrive before and after
    // Close.
    EXPECT_TRUE(collector.WaitForEnds());
    reader.Close();
    EXPECT_EQ(collector.Ends(), 1);
    result.records = collector.Records();
    return result;
}

// Rewrites the head of the chunk at offset after change, with a valid head check.
void ChangeHead(std::string& file, std::size_t offset, const std::function<void(recfile::ChunkHead&)>& change)
{
    auto* bytes = reinterpret_cast<std::uint8_t*>(file.data()) + offset;
    recfile::ChunkHead head;
    // The offset must point at an intact chunk head. Re-encoding writes a valid head check, so the
    // only damage left is the changed field.
    ASSERT_TRUE(recfile::DecodeChunkHead(bytes, head));
    change(head);
    recfile::EncodeChunkHead(head, bytes);
}

}  // namespace

TEST(RecFileDamage, CutAtEveryByteOfTheLastRecordReadsUpToTheRecordBefore)
{
    qv::test::TempDir dir;
    ASSERT_TRUE(rectest::WriteRecording(dir / "whole.qrf", kThree));
    const std::string whole = qv::test::ReadFile(dir / "whole.qrf");
    ASSERT_EQ(whole.size(), RecordOffset(3));
    const auto expected = rectest::Expected({kThree[0], kThree[1]});
    // Cuts run from the first byte of the third record's chunk (983) to one byte short of the
    // whole file (1018). Each cut must still give the first two records and a duration of 100.
    for (std::size_t cut = RecordOffset(2); cut < whole.size(); ++cut) {
        qv::test::WriteFile(dir / "cut.qrf", whole.substr(0, cut));
        const PlayResult result = PlayToEnd(dir / "cut.qrf");
        ASSERT_EQ(result.opened, 1) << cut;
        EXPECT_EQ(result.duration, 100u) << cut;
        EXPECT_EQ(result.records, expected) << cut;
    }
}

TEST(RecFileDamage, RecordingNeverClosedReadsWhatIsASecondOld)
{
    // The program dies while recording: what the writer held for a second is on disk.
    qv::test::TempDir dir;
    const std::string path = dir / "crashed.qrf";
    qv::ManualClock clock;
    CRecFileWriter writer(clock);
    ASSERT_TRUE(writer.Open(path.c_str()));
    ASSERT_TRUE(writer.Write(REC_STREAM_AUDIO, 1, "a", 1));
    clock.Advance(1000);
    // The write of "b" finds the oldest buffered byte ("a", written at tick 0) 1000 ms old, so "a"
    // and "b" are flushed together. "c" starts a fresh buffer and stays in memory, so the copy
    // plays two records.
    ASSERT_TRUE(writer.Write(REC_STREAM_AUDIO, 1, "b", 1));
    ASSERT_TRUE(writer.Write(REC_STREAM_AUDIO, 1, "c", 1));
    // Copy the file as it is now, before the writer closes.
    qv::test::WriteFile(dir / "copy.qrf", qv::test::ReadFile(path));
    const PlayResult result = PlayToEnd(dir / "copy.qrf");
    ASSERT_EQ(result.opened, 1);
    ASSERT_EQ(result.records.size(), 2u);
    EXPECT_EQ(result.records[1].bytes, "b");
    EXPECT_EQ(result.records[1].timeMs, 1000u);
    EXPECT_TRUE(writer.Close());
    // After Close the flushed "c" is on disk too.
    EXPECT_EQ(PlayToEnd(path).records.size(), 3u);
}

TEST(RecFileDamage, BadFilesAreRefusedOrEndWhereTheDamageStarts)
{
    qv::test::TempDir dir;
    ASSERT_TRUE(rectest::WriteRecording(dir / "good.qrf", kThree));
    const std::string good = qv::test::ReadFile(dir / "good.qrf");
    struct Case {
        const char* name;
        std::function<void(std::string&)> damage;
        int opened;
        std::size_t delivered;  // records played to the end
        std::uint32_t duration;
    };
    // The two absurd lengths and the flipped head bit (byte 9 falls in the length field) stop the
    // scan at that chunk, keeping only the records before it with duration 0. A time going back
    // stops it at the third record. A damaged payload (byte 24 is the first data byte) fails only
    // its CRC, so that record is skipped and the later records still play.
    const Case cases[] = {
        {"empty file", [](std::string& f) { f.clear(); }, 0, 0, 0},
        {"start cut short", [](std::string& f) { f.resize(10); }, 0, 0, 0},
        {"wrong signature", [](std::string& f) { f[1] = 'X'; }, 0, 0, 0},
        {"unknown layout version", [](std::string& f) { f[8] = 2; }, 0, 0, 0},
        {"file start only", [](std::string& f) { f.resize(16); }, 1, 0, 0},
        {"absurd length in the first record",
         [](std::string& f) { ChangeHead(f, RecordOffset(0), [](auto& h) { h.length = 0xFFFFFFF0u; }); }, 1, 0, 0},
        {"absurd length in the second record",
         [](std::string& f) { ChangeHead(f, RecordOffset(1), [](auto& h) { h.length = 0x7FFFFFFFu; }); }, 1, 1, 0},
        {"header block of the wrong size", [](std::string& f) { ChangeHead(f, 16, [](auto& h) { h.length = 333; }); },
         1, 0, 0},
        {"flipped bit in a record head", [](std::string& f) { f[RecordOffset(1) + 9] ^= 0x10; }, 1, 1, 0},
        {"time going back", [](std::string& f) { ChangeHead(f, RecordOffset(2), [](auto& h) { h.timeMs = 50; }); }, 1,
         2, 100},
        {"record of type 0", [](std::string& f) { ChangeHead(f, RecordOffset(1), [](auto& h) { h.type = 0; }); }, 1, 1,
         0},
        {"damaged record bytes are skipped", [](std::string& f) { f[RecordOffset(1) + 24] ^= 1; }, 1, 2, 200},
        {"zeros after the end", [](std::string& f) { f.append(4096, '\0'); }, 1, 3, 200},
        {"chunk of an unknown kind is skipped",
         [](std::string& f) {
             // A chunk of kind 9 with a correct CRC and time 150, between the second and third
             // records, is inserted before the third record so the earlier chunks keep their
             // offsets.
             recfile::ChunkHead head;
             head.kind = 9;
             head.length = 3;
             head.timeMs = 150;
             head.dataCrc = recfile::DataCrc("new", 3);
             std::string chunk(24, '\0');
             recfile::EncodeChunkHead(head, reinterpret_cast<std::uint8_t*>(chunk.data()));
             f.insert(RecordOffset(2), chunk + "new");
         },
         1, 3, 200},
    };
    // Each case damages a fresh copy of the good file.
    for (const auto& c : cases) {
        std::string file = good;
        c.damage(file);
        qv::test::WriteFile(dir / "bad.qrf", file);
        const PlayResult result = PlayToEnd(dir / "bad.qrf");
        EXPECT_EQ(result.opened, c.opened) << c.name;
        EXPECT_EQ(result.records.size(), c.delivered) << c.name;
        EXPECT_EQ(result.duration, c.duration) << c.name;
    }
}

TEST(RecFileDamage, RecordsTooLongForTheCallbackAreSkipped)
{
    // The callback's length is 16 bits: a longer media record cannot be handed over whole.
    qv::test::TempDir dir;
    // 65536 bytes is one more than the 16-bit length can carry; 65535 is the largest that fits.
    const std::vector<Record> records = {
        {REC_STREAM_MEDIA, 1, "format", 0},
        {REC_STREAM_MEDIA, 0, std::string(65536, 'k'), 10},
        {REC_STREAM_MEDIA, 0, std::string(65535, 'p'), 20},
    };
    ASSERT_TRUE(rectest::WriteRecording(dir / "long.qrf", records));
    const PlayResult result = PlayToEnd(dir / "long.qrf");
    // The duration is the time of the last record, which fits and is delivered.
    EXPECT_EQ(result.duration, 20u);
    EXPECT_EQ(result.records, rectest::Expected({records[0], records[2]}));
}
