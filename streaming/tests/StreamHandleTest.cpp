// Stream handles through the reference media-stream server: several handles in one
// process, a handle destroyed while its command thread delivers, a stream closed while a
// reconnection sends its header again, and a sender whose SendPackSize is larger than
// what receivers take.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <random>
#include <thread>

extern "C" {
#include <libavutil/log.h>
}

#include "platform/Clock.h"
#include "platform/LittleEndian.h"
#include "streaming/NetManager.h"
#include "streaming/QVAVCptWith.h"
#include "streaming/QVStream.h"
#include "streaming/QVStreamMaker.h"
#include "streaming/QVStreamMgr.h"
#include "streaming/StreamFormats.h"
#include "streaming/StreamSettings.h"
#include "streaming/tests/StreamTestKit.h"
#include "testing/servers/stream/StreamServer.h"

using namespace qvstream;

namespace {

constexpr DWORD kPassword = 1004;
// User 2 shares the stream; viewers log in as 3 and up, with the same password the server was
// started with.
constexpr WORD kSharer = 2;

using Events = StreamEvents;

// A member who shares a stream of small sound frames straight through his connection.
class FrameSharer {
public:
    // Starts the connection and sets the login; callers wait with LoggedIn before sending.
    explicit FrameSharer(WORD port) : m_net(nullptr, 200)
    {
        m_net.Connect("127.0.0.1", port);
        m_net.SetLogin(kSharer, kPassword);
    }
    bool LoggedIn()
    {
        return WaitUntil([&] { return m_net.LoggedIn(); });
    }
    void SendHeader()
    {
        // Version 1 with neither the audio bit nor the video bit set, so no format blocks follow.
        const Bytes header{1 << 2, 0, 0, 0};
        m_net.SendStreamData(STREAM_KIND_HEADER, 1, header.data(), static_cast<DWORD>(header.size()), TRUE, TRUE);
    }
    // One 100-byte sound frame in one piece; false while nobody watches.
    bool SendFrame()
    {
        // kMinHeadroom spare bytes stay in front of the frame for CutFrame. The frame is an audio
        // head plus 100 bytes, which at a piece size of 4000 goes out as one piece.
        Bytes area(kMinHeadroom + kAudioHead + 100, 0x33);
        // The head's count and time follow the sequence byte, which wraps from 255 to 0, so they
        // repeat every 256 frames.
        WriteAudioHead(area.data() + kMinHeadroom, AudioHead{1, m_sequence, m_sequence * 10u, 10});
        bool sent = false;
        CutFrame(area.data() + kMinHeadroom, kAudioHead + 100, m_sequence++, 4000,
                 [&](const BYTE* piece, std::size_t length, bool first, bool last) {
                     // sent keeps only the result of the last call; with a single piece, that is
                     // the frame's result.
                     sent = m_net.SendStreamData(STREAM_KIND_AUDIO, 1, piece, static_cast<DWORD>(length), first,
                                                 last) != FALSE;
                 });
        return sent;
    }
    bool SendAllowed() const { return m_net.SendAllowed(); }

private:
    CNetManager m_net;
    BYTE m_sequence = 0;
};

// A stream with pictures only, fed by the test (raw mode): width x height RGB24.
ST_STREAM_OPEN_PARAM RawPictures(WORD width, WORD height, DWORD bitrate)
{
    ST_STREAM_OPEN_PARAM open;
    open.dwMode = STREAM_OPEN_RAW;
    open.bHasVideo = TRUE;
    open.wAudioCodec = 2;
    open.wVideoCodec = 1;
    open.wWidth = width;
    open.wHeight = height;
    open.wBitCount = 24;
    open.wFrameRate = 15;
    open.wKeyInterval = 1;
    open.dwVideoBitrate = bitrate;
    open.wVideoQuality = open.wVideoQuality2 = 100;
    return open;
}

class StreamHandles : public ::testing::Test {
protected:
    // Port 0 lets the server take a free port, which the tests read back with Port().
    void SetUp() override { ASSERT_TRUE(server.Start(0)); }
    void TearDown() override { server.Stop(); }

    CStreamServer server{kPassword};
};

}  // namespace

TEST_F(StreamHandles, DestroyingOneHandleLeavesTheOthersLinkAlone)
{
    FrameSharer sharer(server.Port());
    ASSERT_TRUE(sharer.LoggedIn());
    sharer.SendHeader();
    Events firstEvents, secondEvents;
    TestWindow window;
    QVSTREAM_HANDLE first = QVStream_Create(&firstEvents);
    QVSTREAM_HANDLE second = QVStream_Create(&secondEvents);
    ASSERT_TRUE(QVStream_Connect(first, "127.0.0.1", server.Port(), 3, kPassword));
    ASSERT_TRUE(QVStream_Connect(second, "127.0.0.1", server.Port(), 4, kPassword));
    ASSERT_TRUE(WaitUntil(
        [&] { return firstEvents.Count(NET_EVENT_LOGIN_OK) == 1 && secondEvents.Count(NET_EVENT_LOGIN_OK) == 1; }));
    // Only the second handle plays and asks for the sharer's stream, so the frames go to it.
    ASSERT_TRUE(QVStream_SetPlayer(second, &window, 0));
    ASSERT_TRUE(QVStream_ReqStartRecMediaData(second, TRUE, kSharer, kPassword));
    CQVAVCptWith* receiver = static_cast<CQVStreamMgr*>(second)->Receiver();
    // Each poll sends one more frame. While SendFrame returns false, the frame count is not
    // checked, so polling goes on until the server forwards to a watcher.
    ASSERT_TRUE(WaitUntil([&] { return sharer.SendFrame() && receiver->Frames() >= 10; }));

    // Destroy clears the caller's handle and must leave the second handle's connection and
    // receiver running.
    EXPECT_EQ(QVStream_Destroy(&first), TRUE);
    EXPECT_EQ(first, nullptr);
    const long before = receiver->Frames();
    // Fifty more frames after the destroy show that the second link still delivers, and that link
    // must report no disconnect.
    EXPECT_TRUE(WaitUntil([&] { return sharer.SendFrame() && receiver->Frames() >= before + 50; }));
    EXPECT_EQ(secondEvents.Count(NET_EVENT_DISCONNECTED), 0);
    EXPECT_EQ(QVStream_Destroy(&second), TRUE);
}

TEST_F(StreamHandles, AHandleIsDestroyedWhileItsCommandThreadDelivers)
{
    FrameSharer sharer(server.Port());
    ASSERT_TRUE(sharer.LoggedIn());
    sharer.SendHeader();
    std::atomic<bool> stop{false};
    // The pump sends a frame about every millisecond for the whole test, so each handle below is
    // destroyed while frames are being delivered.
    std::thread pump([&] {
        while (!stop) {
            sharer.SendFrame();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    for (WORD user = 3; user < 8; ++user) {
        SCOPED_TRACE(user);
        // events, records and window are declared before the handle, so they outlive
        // QVStream_Destroy at the end of each pass.
        Events events;
        MediaRecords records;
        TestWindow window;
        QVSTREAM_HANDLE h = QVStream_Create(&events);
        ASSERT_TRUE(QVStream_Connect(h, "127.0.0.1", server.Port(), user, kPassword));
        ASSERT_TRUE(QVStream_SetPlayer(h, &window, 0));
        ASSERT_TRUE(QVStream_SetRecordSink(h, TRUE, &records));
        ASSERT_TRUE(WaitUntil([&] { return events.Count(NET_EVENT_LOGIN_OK) == 1; }));
        ASSERT_TRUE(QVStream_ReqStartRecMediaData(h, TRUE, kSharer, kPassword));
        // Frames are coming in, handed to the receiver and the record sink, when it goes.
        ASSERT_TRUE(WaitUntil([&] { return records.Records().size() >= 5; }));
        EXPECT_EQ(QVStream_Destroy(&h), TRUE);
        EXPECT_EQ(h, nullptr);
        const std::size_t recorded = records.Records().size();
        // Once Destroy returns, no further record may reach the sink, so this WaitUntil must time
        // out after 200 ms.
        EXPECT_FALSE(WaitUntil([&] { return records.Records().size() > recorded; }, 200));
    }
    // The pump stops only after all five handles, users 3 to 7, are gone.
    stop = true;
    pump.join();
}

TEST_F(StreamHandles, TheStreamClosesAndOpensWhileReconnectionsSendItsHeaderAgain)
{
    Events events;
    std::unique_ptr<CQVStreamMgr> sharer(CQVStreamMgr::Create(&events, 50));
    ASSERT_TRUE(sharer->Connect("127.0.0.1", server.Port(), kSharer, kPassword));
    ASSERT_TRUE(WaitUntil([&] { return events.Count(NET_EVENT_LOGIN_OK) == 1; }));
    ST_STREAM_OPEN_PARAM open = RawPictures(64, 48, 64000);
    ASSERT_TRUE(sharer->OpenMedia(&open));
    for (int drop = 1; drop <= 4; ++drop) {
        SCOPED_TRACE(drop);
        // DropAll cuts the links; the loop waits for one NET_EVENT_RELOGIN_OK per drop.
        server.DropAll();
        // Closed and opened again and again while the link comes back and the command
        // thread sends the open stream's header once more.
        ASSERT_TRUE(WaitUntil([&] {
            // Each poll closes and reopens the stream, racing the reconnection that sends the open
            // stream's header again; open is rebuilt before each OpenMedia.
            EXPECT_TRUE(sharer->CloseMedia());
            open = RawPictures(64, 48, 64000);
            EXPECT_TRUE(sharer->OpenMedia(&open));
            return events.Count(NET_EVENT_RELOGIN_OK) == drop;
        }));
    }
    // The stream open last is the one the server holds for its watchers.
    EXPECT_TRUE(server.WaitFor([&] { return server.HasHeader(kSharer); }));
    EXPECT_TRUE(sharer->CloseMedia());
    // One disconnect per drop, four in all.
    EXPECT_EQ(events.Count(NET_EVENT_DISCONNECTED), 4);
}

namespace {

// Pictures whose key frames are larger than a SendPackSize of 10,292: blocks of grain
// around a random grey, one new block a picture.
class BusyPictures {
public:
    // Paints width * height / 64 random blocks, as many as the picture has 8x8 blocks, though
    // random positions can repeat; 320 x 240 gives 1,200.
    BusyPictures(int width, int height)
        : m_width(width), m_height(height), m_rgb(static_cast<std::size_t>(width * height * 3))
    {
        for (int i = 0; i < width * height / 64; ++i)
            Paint();
    }
    // Each call changes one more block, so each picture differs only a little from the one before.
    const Bytes& Next()
    {
        Paint();
        return m_rgb;
    }

private:
    void Paint()
    {
        // Picks a block column and row; a base colour of 0 to 223 plus noise of 0 to 31 stays
        // within 255.
        const int bx = static_cast<int>(m_random() % (m_width / 8)), by = static_cast<int>(m_random() % (m_height / 8));
        const int colour = static_cast<int>(m_random() % 224);
        for (int y = by * 8; y < by * 8 + 8; ++y)
            for (int x = bx * 8; x < bx * 8 + 8; ++x)
                for (int c = 0; c < 3; ++c)
                    m_rgb[static_cast<std::size_t>((y * m_width + x) * 3 + c)] =
                        static_cast<BYTE>(colour + static_cast<int>(m_random() % 32));
    }

    const int m_width;
    const int m_height;
    Bytes m_rgb;
    // The fixed seed makes every run paint the same pictures.
    std::mt19937 m_random{7};
};

}  // namespace

TEST_F(StreamHandles, LargeFramesFromALargeSendPackSizeReachTheViewerWhole)
{
    av_log_set_level(AV_LOG_ERROR);  // the grain makes the encoder warn of every clipped coefficient
    // StreamConfig is shared by all tests, so the saved copy is put back after both pack sizes.
    const StreamSettings saved = StreamConfig();
    // Both pack sizes are larger than the 4000 used elsewhere in these tests, and every piece must
    // still fit one message a receiver takes.
    for (DWORD packSize : {10292u, 16000u}) {
        SCOPED_TRACE(packSize);
        StreamConfig().SendPackSize = packSize;
        Events aliceEvents, bobEvents;
        TestWindow window;
        MediaRecords sent;
        std::unique_ptr<CQVStreamMgr> alice(CQVStreamMgr::Create(&aliceEvents, 200));
        std::unique_ptr<CQVStreamMgr> bob(CQVStreamMgr::Create(&bobEvents, 200));
        ASSERT_TRUE(alice->Connect("127.0.0.1", server.Port(), kSharer, kPassword));
        ASSERT_TRUE(bob->Connect("127.0.0.1", server.Port(), 3, kPassword));
        ASSERT_TRUE(WaitUntil(
            [&] { return aliceEvents.Count(NET_EVENT_LOGIN_OK) == 1 && bobEvents.Count(NET_EVENT_LOGIN_OK) == 1; }));
        // alice's record sink sees every piece she sends, and the checks below read piece heads
        // from it.
        alice->SetRecordSink(TRUE, &sent);
        ST_STREAM_OPEN_PARAM open = RawPictures(320, 240, 4000000);
        ASSERT_TRUE(alice->OpenMedia(&open));
        ASSERT_TRUE(bob->SetPlayer(&window, 0));
        ASSERT_TRUE(bob->ReqStartRecMediaData(TRUE, kSharer, kPassword));
        // Pictures are written only once the server allows alice to send.
        ASSERT_TRUE(WaitUntil([&] { return alice->Net()->SendAllowed(); }));

        // The largest frame sent so far (a first piece carries the frame's length).
        auto largest = [&] {
            std::size_t most = 0;
            for (const auto& r : sent.Records())
                if (r.flag == 0 && r.bytes.size() >= kFirstPieceHead && r.bytes[1] == 0)
                    most = std::max<std::size_t>(most, qv::GetLe16(r.bytes.data() + 4));
            return most;
        };
        BusyPictures pictures(320, 240);
        const CQVAVCptWith* receiver = bob->Receiver();
        ASSERT_TRUE(WaitUntil(
            [&] {
                const Bytes& rgb = pictures.Next();
                // The sample time is the tick count scaled by 10,000.
                alice->Maker()->WriteStreamSample(STREAM_KIND_VIDEO, std::int64_t{qv::GetTickCount()} * 10000,
                                                  rgb.data(), static_cast<DWORD>(rgb.size()));
                // Pictures keep coming until a frame larger than the pack size has been sent, more
                // than 30 frames have reached bob whole, and the window has shown at least 3, all
                // within 60 s.
                return largest() > packSize && receiver->Frames() > 30 && window.Count() >= 3;
            },
            60000));
        std::printf("SendPackSize %u: largest frame %zu bytes, %ld frames whole at the viewer\n", packSize, largest(),
                    receiver->Frames());
        // Every piece fits one message a receiver takes, and none was lost on the way.
        for (const auto& r : sent.Records())
            ASSERT_LE(r.bytes.size() + kStreamDataPrefix, kMaxMessage);
        // Bob's receiver must report no dropped frames, and neither side may report a disconnect.
        EXPECT_EQ(receiver->Dropped(), 0);
        EXPECT_EQ(bobEvents.Count(NET_EVENT_DISCONNECTED), 0);
        EXPECT_EQ(aliceEvents.Count(NET_EVENT_DISCONNECTED), 0);
        alice->SetRecordSink(FALSE, nullptr);
        EXPECT_TRUE(alice->CloseMedia());
    }
    // The saved settings are restored only here, after both passes.
    StreamConfig() = saved;
}
