// The writer and reader exports together: what the client's recorder writes reaches the
// player unchanged, in order and with its times; handles and paths are checked.

#include <dlfcn.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "outside/recfile/QRecReader.h"
#include "outside/recfile/QRecWriter.h"
#include "outside/recfile/RecFileParser.h"
#include "outside/recfile/RecFileReader.h"
#include "outside/recfile/RecFileSource.h"
#include "outside/recfile/tests/RecTestSupport.h"
#include "platform/Paths.h"
#include "platform/tests/TempDir.h"

using rectest::Collector;
using rectest::Record;

namespace {

// The default clock of the exports, moved by hand for one test.
class ScopedDefaultClock {
public:
    // Installs the given clock as the one the export functions use, so QRecWriter_Open and
    // QRecReader_Open in this scope run on the hand-moved clock; the destructor sets nullptr when
    // the scope ends, so the test's local clock is not left installed after it is gone.
    explicit ScopedDefaultClock(qv::IClock& clock) { qv::SetDefaultClock(&clock); }
    ~ScopedDefaultClock() { qv::SetDefaultClock(nullptr); }
};

// Spells the value out least significant byte first, whatever the host order; Le32(0x373737) gives
// the bytes 37 37 37 00.
std::string Le32(std::uint32_t v)
{
    return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
}

}  // namespace

TEST(RecFileRoundTrip, ExportsCarryHeaderStreamsAndRecordsOfEveryKind)
{
    qv::test::TempDir dir;
    const std::string path = dir / "Sales_qv20240305090702.qrf";
    // Each record below sets the tick to 123456 plus its time, and delivery is expected to carry
    // the time alone, so record times count from the tick at which the writer opened.
    qv::ManualClock clock(123456);
    ScopedDefaultClock scoped(clock);

    // The same 1248-byte command block opens and closes the recording; the second copy at 2001 ms
    // is the last record, which is the duration checked later.
    const std::string state(1248, '\x11');
    // Covers every stream type, flags above 16 bits, an empty payload at 1500 ms and a 65535-byte
    // payload, the largest the callback's 16-bit length can carry; records sharing a time must
    // still arrive in written order.
    const std::vector<Record> records = {
        {REC_STREAM_COMMAND, 1, state, 0},
        {REC_STREAM_AUDIO, 1,
         std::string("\x01\x02\x03\x04\x05\x06"
                     "audio",
                     11),
         20},
        {REC_STREAM_VIDEO, 1, std::string("\x00\x01\x02\x02video", 9), 20},
        {REC_STREAM_VIDEO, 0, "more of the frame", 35},
        {REC_STREAM_DATA, 0x12345, "screen", 400},  // the id is the flag's low 16 bits
        {REC_STREAM_MEDIA, 1, "format block", 400},
        {REC_STREAM_MEDIA, 0, std::string(65535, 'm'), 999},
        {REC_STREAM_CHAT, 1, Le32(0x373737), 1000},
        {REC_STREAM_CHAT, 2, Le32(0xFF0000), 1000},
        {REC_STREAM_CHAT, 3, "(2024-03-05 09:07:02) Li says to all", 1000},
        {REC_STREAM_CHAT, 4, "hello", 1000},
        {REC_STREAM_AUDIO, 1, "", 1500},
        {REC_STREAM_COMMAND, 1, state, 2001},
    };
    const auto header = rectest::Header(4242, "Sales");
    QRecWriterHandle writer = QRecWriter_Open(path.c_str());
    ASSERT_NE(writer, 0u);
    EXPECT_EQ(QRecWriter_WriteHeader(writer, header.data()), 1);
    int index = 0;
    // AddStream returns the stream's index counting from 1, so the six client streams must get 1
    // through 6.
    for (const auto& stream : rectest::ClientStreams())
        EXPECT_EQ(QRecWriter_AddStream(writer, stream.data()), ++index);
    for (const auto& r : records) {
        clock.SetTick(123456 + r.timeMs);
        EXPECT_EQ(QRecWriter_Write(writer, r.type, r.flag, r.bytes.data(), static_cast<std::uint32_t>(r.bytes.size())),
                  1);
    }
    QRecWriter_Close(writer);

    // The stream descriptions are in the file as given, in order, with their indexes.
    CRecFileSource source;
    ASSERT_TRUE(source.Open(path.c_str()));
    CRecFileParser parser(source);
    ASSERT_TRUE(parser.Scan());
    std::vector<std::uint8_t> bytes;
    CRecFileParser::Chunk chunk;
    std::vector<std::array<std::uint8_t, kRecStreamSize>> streams;
    // Walks the file chunk by chunk, each chunk naming the offset of the next, until End; only
    // stream chunks are kept, and their flag must hold the same 1-based index AddStream returned.
    for (std::uint64_t at = parser.FirstChunk(); at < parser.End(); at = chunk.next) {
        ASSERT_TRUE(parser.ReadChunk(at, chunk, bytes, kRecStreamSize));
        if (chunk.head.kind != recfile::kChunkStream)
            continue;
        EXPECT_EQ(chunk.head.flag, streams.size() + 1);
        streams.emplace_back();
        std::copy(bytes.begin(), bytes.end(), streams.back().begin());
    }
    EXPECT_EQ(streams, rectest::ClientStreams());

    Collector collector;
    QRecReaderHandle reader = QRecReader_Open(path.c_str(), &Collector::Callback, &collector);
    ASSERT_NE(reader, 0u);
    std::uint32_t duration = 0;
    ASSERT_EQ(QRecReader_GetDuration(reader, &duration), 1);
    EXPECT_EQ(duration, 2001u);
    // The info block mirrors the header's bytes as ints: byte 0 holds 6, the room id written at
    // byte 260 lands in info[65] (260 / 4), and the name at byte 264 starts at info[66].
    int info[83] = {};
    ASSERT_EQ(QRecReader_GetInfo(reader, info), 1);
    EXPECT_EQ(info[0], 6);
    EXPECT_EQ(info[65], 4242);
    EXPECT_STREQ(reinterpret_cast<const char*>(&info[66]), "Sales");
    EXPECT_EQ(collector.Count(), 0u) << "nothing is delivered before Play";

    ASSERT_EQ(QRecReader_Play(reader), 1);
    // 5000 ms is past the last record at 2001, so every record is due and the whole recording
    // plays out.
    clock.Advance(5000);
    ASSERT_TRUE(collector.WaitForEnds());
    EXPECT_EQ(collector.Records(), rectest::Expected(records));

    // The end comes once; Play after it plays the recording again from its start.
    ASSERT_EQ(QRecReader_Pause(reader), 1);
    EXPECT_EQ(collector.Ends(), 1);
    collector.Clear();
    ASSERT_EQ(QRecReader_Play(reader), 1);
    clock.Advance(5000);
    ASSERT_TRUE(collector.WaitForEnds());
    EXPECT_EQ(collector.Records(), rectest::Expected(records));
    QRecReader_Close(reader);
    EXPECT_EQ(collector.Ends(), 1);
}

TEST(RecFileRoundTrip, FileLayoutStaysAsStored)
{
    // Recordings already on disk must keep reading: the bytes of a small file, written out.
    qv::test::TempDir dir;
    const std::string path = dir / "small.qrf";
    qv::ManualClock clock(1000);
    CRecFileWriter writer(clock);
    ASSERT_TRUE(writer.Open(path.c_str()));
    // The clock moves 5 ms after Open, so the record's stored time is 5, which the expected bytes
    // below carry.
    clock.Advance(5);
    ASSERT_TRUE(writer.Write(REC_STREAM_AUDIO, 0x00010002, "ab", 2));
    ASSERT_TRUE(writer.Close());
    // Signature, version 1, start size 16; a record chunk: kind 3, type 2, flag, length 2,
    // time 5, CRC-32 of "ab", CRC-32 of the head; the bytes.
    const std::string expected(
        "\x89QRF\r\n\x1a\n"
        "\x01\x00\x10\x00\x00\x00\x00\x00"
        "\x03\x00\x02\x00"
        "\x02\x00\x01\x00"
        "\x02\x00\x00\x00"
        "\x05\x00\x00\x00"
        "\x6d\x48\x83\x9e"
        "\x47\x6f\x00\xab"
        "ab",
        16 + 24 + 2);
    // The file must equal the bytes exactly: the 16-byte start, the 24-byte chunk head and the
    // 2-byte payload, 42 bytes in all.
    EXPECT_EQ(qv::test::ReadFile(path), expected);
}

// A recording is its user's alone, and a link planted under its name is not followed.
TEST(RecFileRoundTrip, RecordingsAreTheirOwnersAlone)
{
    qv::test::TempDir dir;
    const std::string folder = dir / "records/room";
    // The mode is checked after masking with 0777, so both the directory and the file must come
    // out exactly owner-only whatever else applies.
    ASSERT_TRUE(qv::MakeDirs(folder, 0700));
    struct stat st {};
    ASSERT_EQ(stat(folder.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    const std::string path = folder + "/a.qrf";
    qv::ManualClock clock(1000);
    CRecFileWriter writer(clock);
    ASSERT_TRUE(writer.Open(path.c_str()));
    ASSERT_TRUE(writer.Close());
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    const std::string victim = dir / "victim";
    qv::test::WriteFile(victim, "keep");
    // A link named like a recording points at another file; Open must refuse it, and the target
    // must keep its contents.
    ASSERT_EQ(symlink(victim.c_str(), (folder + "/b.qrf").c_str()), 0);
    CRecFileWriter linked(clock);
    EXPECT_FALSE(linked.Open((folder + "/b.qrf").c_str()));
    EXPECT_EQ(qv::test::ReadFile(victim), "keep");
}

TEST(RecFileRoundTrip, HandlesAndPathsAreChecked)
{
    qv::test::TempDir dir;
    const auto header = rectest::Header(1, "r");
    // Unwritable paths.
    for (const std::string& bad : {dir / "missing/a.qrf", dir.Path(), std::string()})
        EXPECT_EQ(QRecWriter_Open(bad.c_str()), 0u) << bad;
    EXPECT_EQ(QRecWriter_Open(nullptr), 0u);

    // A closed handle and made-up ones are refused by every call.
    const std::string path = dir / "a.qrf";
    QRecWriterHandle dead = QRecWriter_Open(path.c_str());
    ASSERT_NE(dead, 0u);
    QRecWriter_Close(dead);
    // The closed handle, 0, a number near a real handle and the address of a local are each
    // refused with 0, and Close on any of them must return without harm.
    for (QRecWriterHandle h : {dead, QRecWriterHandle(0), dead + 1000, QRecWriterHandle(&header)}) {
        EXPECT_EQ(QRecWriter_WriteHeader(h, header.data()), 0);
        EXPECT_EQ(QRecWriter_AddStream(h, rectest::ClientStreams()[0].data()), 0);
        EXPECT_EQ(QRecWriter_Write(h, REC_STREAM_AUDIO, 1, "x", 1), 0);
        QRecWriter_Close(h);
    }
    // Calls that would make an unreadable record are refused on a live handle.
    QRecWriterHandle live = QRecWriter_Open(path.c_str());
    ASSERT_NE(live, 0u);
    // REC_STREAM_END is what the reader uses for its own end mark, and 0x10002 does not fit the
    // callback's 16-bit type, so neither may be written; nor may a null buffer with a nonzero
    // length.
    EXPECT_EQ(QRecWriter_Write(live, REC_STREAM_END, 1, "x", 1), 0);
    EXPECT_EQ(QRecWriter_Write(live, 0x10002, 1, "x", 1), 0);
    EXPECT_EQ(QRecWriter_Write(live, REC_STREAM_AUDIO, 1, nullptr, 1), 0);
    EXPECT_EQ(QRecWriter_WriteHeader(live, nullptr), 0);
    EXPECT_EQ(QRecWriter_AddStream(live, nullptr), 0);
    QRecWriter_Close(live);

    // Reader: at most 259 bytes of path; files that are not recordings; dead handles.
    Collector collector;
    // name259 pads the temp folder's path with 'p' up to exactly 259 characters and name260 adds
    // one more, so the two files differ only in path length; this needs the folder path to be
    // shorter than 259.
    const std::string name259 = dir.Path() + std::string(259 - dir.Path().size(), 'p');
    const std::string name260 = name259 + "q";
    ASSERT_TRUE(rectest::WriteRecording(name259, {}));
    ASSERT_TRUE(rectest::WriteRecording(name260, {}));
    qv::test::WriteFile(dir / "text.qrf", "not a recording at all");
    QRecReaderHandle reader = QRecReader_Open(name259.c_str(), &Collector::Callback, &collector);
    EXPECT_NE(reader, 0u);
    QRecReader_Close(reader);
    for (const std::string& bad : {name260, dir / "text.qrf", dir / "none.qrf", dir.Path()})
        EXPECT_EQ(QRecReader_Open(bad.c_str(), &Collector::Callback, &collector), 0u) << bad;
    EXPECT_EQ(QRecReader_Open(nullptr, &Collector::Callback, &collector), 0u);
    EXPECT_EQ(QRecReader_Open(name259.c_str(), nullptr, nullptr), 0u);
    // Calls on dead handles must leave the caller's out value as it was, which the check after the
    // loop confirms by the unchanged 7.
    std::uint32_t duration = 7;
    int info[83];
    // reader was closed above, so it is a dead handle here like 0 and reader + 1000.
    for (QRecReaderHandle h : {reader, QRecReaderHandle(0), reader + 1000}) {
        EXPECT_EQ(QRecReader_GetDuration(h, &duration), 0);
        EXPECT_EQ(QRecReader_GetInfo(h, info), 0);
        EXPECT_EQ(QRecReader_Play(h), 0);
        EXPECT_EQ(QRecReader_Seek(h, 0), 0);
        EXPECT_EQ(QRecReader_Pause(h), 0);
        QRecReader_Close(h);
    }
    EXPECT_EQ(duration, 7u);
}

TEST(RecFileRoundTrip, RecordingWithoutHeaderHasNoInfo)
{
    qv::test::TempDir dir;
    const std::string path = dir / "plain.qrf";
    // The false leaves the header out; the streams and the record are still written, so the
    // duration comes from the 30 ms record alone.
    ASSERT_TRUE(rectest::WriteRecording(path, {{REC_STREAM_AUDIO, 1, "a", 30}}, false));
    Collector collector;
    QRecReaderHandle reader = QRecReader_Open(path.c_str(), &Collector::Callback, &collector);
    ASSERT_NE(reader, 0u);
    int info[83] = {};
    info[0] = -1;
    EXPECT_EQ(QRecReader_GetInfo(reader, info), 0);
    EXPECT_EQ(info[0], -1) << "the caller's block is left alone";
    std::uint32_t duration = 0;
    EXPECT_EQ(QRecReader_GetDuration(reader, &duration), 1);
    EXPECT_EQ(duration, 30u);
    QRecReader_Close(reader);
}

TEST(RecFileRoundTrip, FailedWriteIsReportedAndTheFileReadsUpToIt)
{
    // A disk that fills up: writes past the size limit fail with EFBIG.
    qv::test::TempDir dir;
    const std::string path = dir / "full.qrf";
    struct rlimit old {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    // With SIGXFSZ ignored, a write past the file size limit fails with EFBIG instead of ending
    // the test process.
    auto oldHandler = signal(SIGXFSZ, SIG_IGN);
    struct rlimit limited = old;
    // By the layout above, 16 bytes of start plus two chunks of 24 + 70000 bytes make 140064, and
    // a third chunk would reach 210088, past 200000; so exactly two frames fit.
    limited.rlim_cur = 200000;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    int stored = 0;
    bool failed = false;
    {
        qv::ManualClock clock;
        CRecFileWriter writer(clock);
        ASSERT_TRUE(writer.Open(path.c_str()));
        const std::string frame(70000, 'v');
        for (int i = 0; i < 5; ++i) {
            // The clock moves 40 ms before each frame, so the two stored frames sit at 40 and 80
            // ms.
            clock.Advance(40);
            if (writer.Write(REC_STREAM_MEDIA, 0, frame.data(), 70000))
                ++stored;
            else
                failed = true;
        }
        EXPECT_FALSE(writer.Write(REC_STREAM_AUDIO, 1, "a", 1)) << "a failed writer stays failed";
        EXPECT_FALSE(writer.Close());
    }
    // The limit and the signal handler are restored before the file is read back, so the reader
    // and later tests run with the old settings.
    setrlimit(RLIMIT_FSIZE, &old);
    signal(SIGXFSZ, oldHandler);
    EXPECT_TRUE(failed);
    EXPECT_EQ(stored, 2);

    // Nothing is played here, so the callback never runs and its context can be null; only the
    // duration of what was stored is read.
    CRecFileReader reader(&Collector::Callback, nullptr, qv::DefaultClock());
    ASSERT_TRUE(reader.Open(path.c_str()));
    // 80 ms is the time of the second frame, the last one stored before the failing write.
    EXPECT_EQ(reader.Duration(), 80u);
}

TEST(RecFileRoundTrip, SharedLibrariesExportTheOperations)
{
    // The libraries are looked up in the folder named by QV_RUN_DIR, which must be set.
    const char* runDir = std::getenv("QV_RUN_DIR");
    ASSERT_NE(runDir, nullptr);
    // RTLD_NOW resolves every symbol at load, so a library with an unresolved symbol fails here
    // instead of at a later call; RTLD_LOCAL keeps its symbols out of global lookup, so dlsym on
    // the handle finds the library's own exports.
    void* writerLib = dlopen((std::string(runDir) + "/libQRecWriter.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    void* readerLib = dlopen((std::string(runDir) + "/libQRecReader.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(writerLib, nullptr) << dlerror();
    ASSERT_NE(readerLib, nullptr) << dlerror();
    for (const char* name :
         {"QRecWriter_Open", "QRecWriter_WriteHeader", "QRecWriter_AddStream", "QRecWriter_Write", "QRecWriter_Close"})
        EXPECT_NE(dlsym(writerLib, name), nullptr) << name;
    for (const char* name : {"QRecReader_Open", "QRecReader_GetDuration", "QRecReader_GetInfo", "QRecReader_Play",
                             "QRecReader_Seek", "QRecReader_Pause", "QRecReader_Close"})
        EXPECT_NE(dlsym(readerLib, name), nullptr) << name;

    // One record through the libraries themselves, on the real clock.
    auto open = reinterpret_cast<decltype(&QRecWriter_Open)>(dlsym(writerLib, "QRecWriter_Open"));
    auto write = reinterpret_cast<decltype(&QRecWriter_Write)>(dlsym(writerLib, "QRecWriter_Write"));
    auto close = reinterpret_cast<decltype(&QRecWriter_Close)>(dlsym(writerLib, "QRecWriter_Close"));
    auto ropen = reinterpret_cast<decltype(&QRecReader_Open)>(dlsym(readerLib, "QRecReader_Open"));
    auto play = reinterpret_cast<decltype(&QRecReader_Play)>(dlsym(readerLib, "QRecReader_Play"));
    auto rclose = reinterpret_cast<decltype(&QRecReader_Close)>(dlsym(readerLib, "QRecReader_Close"));
    // Each function is called through the pointer found in the library, not through the test's own
    // linked copy.
    ASSERT_TRUE(open && write && close && ropen && play && rclose);
    qv::test::TempDir dir;
    const std::string path = dir / "lib.qrf";
    QRecWriterHandle writer = open(path.c_str());
    ASSERT_NE(writer, 0u);
    // The chat record is written on the real clock a moment after Open, so it is due almost at
    // once when played and no clock needs moving.
    EXPECT_EQ(write(writer, REC_STREAM_CHAT, 4, "hi", 2), 1);
    close(writer);
    Collector collector;
    QRecReaderHandle reader = ropen(path.c_str(), &Collector::Callback, &collector);
    ASSERT_NE(reader, 0u);
    EXPECT_EQ(play(reader), 1);
    EXPECT_TRUE(collector.WaitForEnds());
    rclose(reader);
    ASSERT_EQ(collector.Count(), 1u);
    EXPECT_EQ(collector.Records()[0].bytes, "hi");
    // The libraries stay loaded, as in the programs: their handle tables live to the end.
}
