// Members see each other: the own camera (test pattern) goes out through the local video
// stream, the reference audio/video server relays it, and the other member's receiver
// draws it into a window, where the pattern's frame number is read back.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

#include "common/testing/TraceCapture.h"
#include "common/testing/WaitUntil.h"
#include "media/control/IRecordAVSink.h"
#include "media/control/MediaControl.h"
#include "media/control/MediaControlLite.h"
#include "media/control/MediaPlayControl.h"
#include "media/control/VideoLocal.h"
#include "media/control/VideoLocalPreview.h"
#include "media/control/VideoRemote.h"
#include "media/control/tests/FakeVideoWindow.h"
#include "media/control/tests/MediaTestSupport.h"
#include "media/devices/DSCapture.h"
#include "media/fec/FecPacket.h"
#include "media/packets/MediaPacket.h"
#include "media/render/RenderRegistry.h"
#include "media/session/MdMessage.h"
#include "media/video/QuvelanV.h"
#include "platform/qtcpc/qtcpc.h"
#include "testing/servers/media/AVServer.h"

namespace {

using qv::test::RecordingNotify;
using qv::test::RecordingSink;
using qv::test::TraceCapture;
using qv::test::WaitUntil;
using Bytes = std::vector<BYTE>;

// The play control opens a playback device: the null one here, chosen before first use.
[[maybe_unused]] const bool kNullSound = setenv("QV_SOUND", "null", 1) == 0;

// Encoder row passed to StartCapture. In the StartCapture test, rows 0 and 2 fill encode mode 0
// and rows 1 and 3 fill encode mode 1.
constexpr int kH264 = 2;  // encoder table rows: 0 MPEG-4 VBR, 2 H.264 VBR
constexpr int kMpeg4 = 0;

// The test-pattern camera is taken to be the last entry of the capture device list.
int TestPatternDevice()
{
    return CDSCapture::GetDevicesCount() - 1;
}

// Starts the test-pattern camera at 320 x 240, 15 frames a second.
BOOL StartTestPattern(CVideoLocal& video, int encoder = kH264)
{
    // Arguments after device and encoder are input 0, frame rate 15, small-preset quality 80 at
    // 300 kbps, large-preset quality 85 at 600 kbps, maximum 2048 kbps, then width and height. The
    // StartCapture test shows the mapping: with 12, 70, 256, 90, 768 the block gets nFrameRate 12,
    // nVBRQuqlity 70 and nBitRate 256000, and after SetVideoWidth(1) it gets 90 and 768000.
    return video.StartCapture(TestPatternDevice(), encoder, 0, 15, 80, 300, 85, 600, 2048, 320, 240);
}

// The sender's answers and the window requests a receiver makes.
class RecordingSender : public IMediaSender {
public:
    // Packet data is dropped and always reported sent. Only the two window requests are recorded,
    // as text that the window cases compare whole.
    BOOL SendPacket(const BYTE*, int) override { return TRUE; }
    // Records "pause <id> <flag>", so member 0x104 pausing gives "pause 260 1".
    BOOL SendPauseRecvVideo(WORD id, BOOL bPause) override
    {
        lines.push_back("pause " + std::to_string(id) + " " + std::to_string(bPause));
        return TRUE;
    }
    // Records "size <id> <old> <new>" with the old and new window heights, such as "size 260 240
    // 200".
    BOOL SendChangeVideoSize(WORD id, int oldHeight, int newHeight) override
    {
        lines.push_back("size " + std::to_string(id) + " " + std::to_string(oldHeight) + " " +
                        std::to_string(newHeight));
        return TRUE;
    }
    std::vector<std::string> lines;
};

// Two full media controls share the loopback room of LoopbackRoomTest. A is the sender and B the
// receiver, and each is logged in by the test itself.
class VideoRoomTest : public qv::test::LoopbackRoomTest {
protected:
    void SetUp() override
    {
        LoopbackRoomTest::SetUp();
        ASSERT_TRUE(m_a.Init());
        ASSERT_TRUE(m_b.Init());
    }
    void TearDown() override
    {
        // Members are uninitialised in the reverse of their Init order, B before A.
        m_b.Uninit();
        m_a.Uninit();
    }

    // B shows A's camera in its window at 320 x 240.
    void ShowAInB()
    {
        // B asks for A's video into m_window. Pictures are only checked after A's notify reports
        // the start request, so tests never wait on a stream the sender was not asked for.
        ASSERT_TRUE(m_b.StartRecvVideo(kA, 1, &m_window));
        IVideoView* view = m_b.GetVideoRemote(kA);
        ASSERT_NE(view, nullptr);
        const VIDEO_RECT rect{0, 0, 320, 240};
        view->SetPreviewPos(&rect);
        ASSERT_TRUE(m_na.WaitFor("startvideo 260 1"));
    }

    // At least `steps` forward steps of the frame number in pictures from index `from`.
    bool SeesAdvance(size_t from, int steps = 4)
    {
        // WaitUntil polls the window until the frame numbers of pictures after index from have
        // stepped forward steps times, or it gives up and returns false.
        return WaitUntil([&] { return m_window.AdvancesSince(from, steps); });
    }

    // m_na and m_nb record the notifications of A and B; m_window is the window B draws A into.
    RecordingNotify m_na, m_nb;
    CMediaControl m_a, m_b;
    FakeVideoWindow m_window;
};

// One run of the parametrised room test. bFec, k and m go to SetEncodeMode only when setMode is
// true; otherwise the stream keeps its constructed FEC on with k 8 and m 2, as the VideoLocalSend
// test checks.
struct SendMode {
    const char* name;
    BOOL bFec;
    int k;
    int m;
    bool setMode;  // false: as constructed
};

// Lets gtest print only the mode's name when a parameter appears in failure output.
void PrintTo(const SendMode& mode, std::ostream* os)
{
    *os << mode.name;
}

class VideoRoomModeTest : public VideoRoomTest, public ::testing::WithParamInterface<SendMode> {};

TEST_P(VideoRoomModeTest, ReceiverDrawsTheSendersAdvancingPictures)
{
    const SendMode mode = GetParam();
    Login(m_a, m_na, kA);
    Login(m_b, m_nb, kB);
    CVideoLocal* video = m_a.GetVideoLocalStream();
    ASSERT_NE(video, nullptr);
    // FecFromTheStart skips this call to test the constructed setting.
    if (mode.setMode)
        video->SetEncodeMode(mode.bFec, mode.k, mode.m);
    ASSERT_TRUE(StartTestPattern(*video));
    ShowAInB();
    // On failure, reports how many pictures arrived at all.
    ASSERT_TRUE(SeesAdvance(0)) << m_window.Pictures().size() << " pictures";
    const auto pictures = m_window.Pictures();
    EXPECT_EQ(pictures.back().width, 320);
    EXPECT_EQ(pictures.back().height, 240);
    // The window was told of the first picture.
    EXPECT_GE(m_window.FirstPictures(), 1);
    auto* receiver = dynamic_cast<CVideoRemote*>(m_b.GetVideoRemote(kA));
    ASSERT_NE(receiver, nullptr);
    // The receiver's FEC state follows the packets it gets, so in the Plain mode both checks
    // expect false and in the FEC modes both expect true.
    EXPECT_EQ(receiver->IsFecMode(), video->IsFecOn());
    EXPECT_EQ(receiver->HasFecThread(), video->IsFecOn());
}

// The name generator makes the instance names Plain, FecFromTheStart and Fec12x6.
INSTANTIATE_TEST_SUITE_P(Modes, VideoRoomModeTest,
                         ::testing::Values(SendMode{"Plain", FALSE, 0, 0, true},
                                           SendMode{"FecFromTheStart", TRUE, 8, 2, false},
                                           SendMode{"Fec12x6", TRUE, 12, 6, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(VideoRoomTest, SenderThatChangesSizeCodecOrFecLevelKeepsBeingSeen)
{
    Login(m_a, m_na, kA);
    Login(m_b, m_nb, kB);
    CVideoLocal* video = m_a.GetVideoLocalStream();
    ASSERT_TRUE(StartTestPattern(*video));
    ShowAInB();
    ASSERT_TRUE(SeesAdvance(0));

    struct Step {
        const char* what;
        std::function<void()> change;
    };
    // Each change is applied while A keeps sending; the MPEG-4 step restarts the capture with
    // another encoder row on the same stream object.
    const Step steps[] = {
        {"large preset", [&] { video->SetVideoWidth(1); }},
        {"MPEG-4", [&] { ASSERT_TRUE(StartTestPattern(*video, kMpeg4)); }},
        {"FEC 12+6", [&] { video->SetEncodeMode(TRUE, 12, 6); }},
        {"plain", [&] { video->SetEncodeMode(FALSE, 0, 0); }},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.change();
        // Counting starts at the pictures already drawn, so only pictures after this change can
        // pass.
        const size_t from = m_window.Pictures().size();
        EXPECT_TRUE(SeesAdvance(from, 3));
    }
    // The large preset chosen first survives the MPEG-4 restart, matching the StartCapture test
    // where a new start keeps the size type.
    EXPECT_EQ(video->SizeType(), 1);
    EXPECT_FALSE(video->IsFecOn());
}

TEST_F(VideoRoomTest, SilentUdpFallsBackToRelayAndVideoStillArrives)
{
    // The server drops UDP, so both members' probes get no answers.
    m_server.SetUdpSilent(true);
    // Login is called with false here, so the test waits for "login 1" itself before checking that
    // both sides are probing.
    Login(m_a, m_na, kA, false);
    Login(m_b, m_nb, kB, false);
    ASSERT_TRUE(m_na.WaitFor("login 1"));
    ASSERT_TRUE(m_nb.WaitFor("login 1"));
    ASSERT_TRUE(WaitUntil([&] { return m_a.StreamControl().IsProbing() && m_b.StreamControl().IsProbing(); }));
    // Moving the test clock by 5001 ends the probing. Each side then reports link 0, and the
    // counters at the end show the video went only over TCP.
    m_clock.Advance(5001);
    ASSERT_TRUE(m_na.WaitFor("link 0"));
    ASSERT_TRUE(m_nb.WaitFor("link 0"));
    ASSERT_TRUE(StartTestPattern(*m_a.GetVideoLocalStream()));
    ShowAInB();
    EXPECT_TRUE(SeesAdvance(0));
    EXPECT_EQ(m_server.ForwardedUdp(), 0);
    EXPECT_GT(m_server.ForwardedTcp(), 0);
}

TEST_F(VideoRoomTest, WindowChangesReachTheServerAndTheSender)
{
    Login(m_a, m_na, kA);
    Login(m_b, m_nb, kB);
    ASSERT_TRUE(m_b.StartRecvVideo(kA, 1, &m_window));
    IVideoView* view = m_b.GetVideoRemote(kA);
    ASSERT_NE(view, nullptr);
    // A right edge of 9 makes a window 9 wide and 200 high, which the receiver treats as too small
    // to draw: it pauses and changes size to 200.
    const VIDEO_RECT tiny{0, 0, 9, 200};
    const VIDEO_RECT big{0, 0, 320, 240};
    EXPECT_EQ(view->SetPreviewPos(&tiny), 1);
    // The same rectangle again changes nothing and returns 0.
    EXPECT_EQ(view->SetPreviewPos(&tiny), 0);
    EXPECT_EQ(view->SetPreviewPos(&big), 1);
    ASSERT_TRUE(m_na.WaitFor("size 260 1"));
    // The requests reach the server asynchronously, so the test waits for both pauses before
    // reading the event list.
    ASSERT_TRUE(WaitUntil([&] { return m_server.CountEvents(REQUEST_MD_PAUSE_RECV_VIDEO, kB) == 2; }));
    std::vector<int> pauses;
    for (const auto& e : m_server.Events())
        if (e.wMember == kB && e.wCmdID == REQUEST_MD_PAUSE_RECV_VIDEO)
            pauses.push_back(e.bFlag);
    // Pause first with flag 1 for the tiny window, then flag 0 when it grows back.
    EXPECT_EQ(pauses, (std::vector<int>{1, 0}));
    EXPECT_EQ(m_server.CountEvents(REQUEST_MD_CHANGE_VIDEO_SIZE, kB), 2);  // 0 -> 200, 200 -> 240
    EXPECT_EQ(m_na.Count("size 260 0"), 1);
}

TEST_F(VideoRoomTest, OwnCameraIsShownFromThePreviewWithoutAskingTheServer)
{
    // Previews are installed before any receiver exists, so a receiver for the member's own id can
    // draw from the local preview.
    VIDEORenderInstallPreviews();
    Login(m_a, m_na, kA);
    CVideoLocal* video = m_a.GetVideoLocalStream();
    ASSERT_TRUE(StartTestPattern(*video));
    ASSERT_TRUE(m_a.StartRecvVideo(kA, 1, &m_window));
    // A second start for a member already shown fails and keeps the first receiver.
    EXPECT_FALSE(m_a.StartRecvVideo(kA, 1, &m_window)) << "already shown";
    IVideoView* view = m_a.GetVideoRemote(kA);
    ASSERT_NE(view, nullptr);
    const VIDEO_RECT rect{0, 0, 320, 240};
    view->SetPreviewPos(&rect);
    EXPECT_TRUE(SeesAdvance(0, 3));
    // A new capture object takes the preview along.
    ASSERT_TRUE(StartTestPattern(*video, kMpeg4));
    video->StopCapture();
    ASSERT_TRUE(StartTestPattern(*video));
    EXPECT_TRUE(SeesAdvance(m_window.Pictures().size(), 3));
    EXPECT_TRUE(m_a.SetRender(kA, FALSE));
    // No start or pause request for the own id reaches the server; only the stop below is sent.
    EXPECT_EQ(m_server.CountEvents(REQUEST_MD_START_RECV_VIDEO, kA), 0);
    EXPECT_EQ(m_server.CountEvents(REQUEST_MD_PAUSE_RECV_VIDEO, kA), 0);
    ASSERT_TRUE(m_a.StopRecvVideo(kA));
    EXPECT_EQ(m_a.GetVideoRemote(kA), nullptr);
    ASSERT_TRUE(WaitUntil([&] { return m_server.CountEvents(REQUEST_MD_STOP_RECV_VIDEO, kA) == 1; }));
}

TEST_F(VideoRoomTest, ExtraCameraIsSeenByOthersAndShowsItsOwnPreview)
{
    VIDEORenderInstallPreviews();
    // The lite control logs in under its own member id next to A.
    constexpr WORD kLite = kA + 1;
    RecordingNotify nl;
    CMediaControlLite lite;
    ASSERT_TRUE(lite.Init());
    Login(lite, nl, kLite);
    Login(m_b, m_nb, kB);
    ASSERT_TRUE(StartTestPattern(*lite.GetVideoLocalStream()));
    FakeVideoWindow own;
    // The lite control refuses other members and shows only its own camera.
    EXPECT_FALSE(lite.StartRecvVideo(kB, 1, &own));
    ASSERT_TRUE(lite.StartRecvVideo(kLite, 1, &own));
    IVideoView* preview = lite.GetVideoRemote(kLite);
    ASSERT_NE(preview, nullptr);
    EXPECT_EQ(lite.GetVideoRemote(kB), nullptr);
    const VIDEO_RECT rect{0, 0, 320, 240};
    preview->SetPreviewPos(&rect);

    // B sees the extra camera through the server like any other member, while the lite control
    // draws it locally into own.
    ASSERT_TRUE(m_b.StartRecvVideo(kLite, 1, &m_window));
    m_b.GetVideoRemote(kLite)->SetPreviewPos(&rect);
    EXPECT_TRUE(SeesAdvance(0));
    EXPECT_TRUE(WaitUntil([&] { return own.AdvancesSince(0, 3); }));
    EXPECT_TRUE(lite.SetRender(kLite, FALSE));
    EXPECT_TRUE(lite.StopRecvVideo(kLite));
    EXPECT_EQ(lite.GetVideoRemote(kLite), nullptr);
    m_b.StopRecvVideo(kLite);
    lite.Uninit();
}

// A receiver whose drawing switch is seen.
class WatchedRemote : public CVideoRemote {
public:
    using CVideoRemote::CVideoRemote;
    void EnableRender(BOOL bRender) override
    {
        renders.push_back(bRender);
        CVideoRemote::EnableRender(bRender);
    }
    std::vector<BOOL> renders;
};

// Cases run in order on one receiver, each starting from the state the previous one left. 320x240
// first sends size 0 to 240. Repeating it returns 0. 9x200 pauses, sends size 240 to 200 and stops
// drawing. Moving by 10 keeps 9x200, so it returns 1 with no request. Growing back resumes, sends
// 200 to 240 and draws again.
TEST(VideoRemoteWindow, SizeChangesPauseResumeAndPickThePreset)
{
    struct Case {
        VIDEO_RECT rect;
        int result;
        std::vector<std::string> requests;
        std::vector<BOOL> renders;
    };
    const Case cases[] = {
        {{0, 0, 320, 240}, 1, {"size 260 0 240"}, {}},
        {{0, 0, 320, 240}, 0, {}, {}},
        {{0, 0, 9, 200}, 1, {"pause 260 1", "size 260 240 200"}, {FALSE}},
        {{10, 10, 19, 210}, 1, {}, {}},  // moved, same size: still tiny, same height
        {{0, 0, 320, 240}, 1, {"pause 260 0", "size 260 200 240"}, {TRUE}},
    };
    RecordingSender sender;
    // 0x104 is 260 in decimal, the id that appears in the recorded lines.
    WatchedRemote remote(0x104, &sender);
    FakeVideoWindow window;
    ASSERT_TRUE(remote.StartPreview(&window));
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        // Both records are cleared before each case, so each case sees only what its own
        // SetPreviewPos caused.
        sender.lines.clear();
        remote.renders.clear();
        EXPECT_EQ(remote.SetPreviewPos(&cases[i].rect), cases[i].result);
        EXPECT_EQ(sender.lines, cases[i].requests);
        EXPECT_EQ(remote.renders, cases[i].renders);
    }
}

TEST(VideoRemoteWindow, WithoutASenderWindowChangesMakeNoRequests)
{
    // With no sender, every change still returns 1, but even the tiny window neither pauses nor
    // switches drawing off.
    WatchedRemote remote(0x104, nullptr);
    FakeVideoWindow window;
    ASSERT_TRUE(remote.StartPreview(&window));
    for (VIDEO_RECT r : {VIDEO_RECT{0, 0, 9, 200}, VIDEO_RECT{0, 0, 320, 240}, VIDEO_RECT{0, 0, 2, 2}})
        EXPECT_EQ(remote.SetPreviewPos(&r), 1);
    EXPECT_TRUE(remote.renders.empty());
}

TEST(VideoRemoteWindow, NoWindowStillStartsAndStopsTwice)
{
    CVideoRemote remote(0x104, nullptr);
    // A null window is accepted; stopping twice must not fail, and no render handle is left.
    EXPECT_TRUE(remote.StartPreview(nullptr));
    remote.StopPreview();
    remote.StopPreview();
    EXPECT_EQ(remote.RenderHandle(), 0u);
}

// A short run of encoded packets from the local stream, recorded while not sending.
std::vector<Bytes> RecordPackets(CVideoLocal& video, RecordingSink& sink, size_t count)
{
    // The sink gets the packets of member 0x104 without any sender being set.
    video.SetRecordSink(TRUE, 0x104, &sink);
    CVideoLocalPreview* preview = video.GetPreview();  // recording with a preview lent encodes
    EXPECT_NE(preview, nullptr);
    EXPECT_TRUE(StartTestPattern(video));
    EXPECT_TRUE(WaitUntil([&] { return sink.Count() >= count; }));
    // Capture is stopped before the preview is released; the sink's packets are then copied out.
    video.StopCapture();
    video.ReleasePreview(preview);
    return sink.Packets();
}

TEST(VideoRemoteFecMode, PlainThenFecThenPlainStartsAndStopsTheFecThread)
{
    ASSERT_TRUE(QuvelanVInitialize());
    CVideoLocal plain, fec;
    plain.SetEncodeMode(FALSE, 0, 0);
    RecordingSink plainSink, fecSink;
    const auto plainPackets = RecordPackets(plain, plainSink, 6);
    const auto fecPackets = RecordPackets(fec, fecSink, 6);
    // Byte 3 of a video packet holds the flags; only the FEC stream sets the FEC bit.
    ASSERT_FALSE(plainPackets[0][3] & MD_VIDEO_FLAG_FEC);
    ASSERT_TRUE(fecPackets[0][3] & MD_VIDEO_FLAG_FEC);

    CVideoRemote remote(0x104, nullptr);
    // Each packet's flag switches the receiver. Plain leaves no FEC thread, the first FEC packet
    // starts one, the next keeps it, and a plain packet stops it and leaves FEC mode.
    remote.ProcessRecvVideoData(plainPackets[0].data(), static_cast<int>(plainPackets[0].size()));
    EXPECT_FALSE(remote.HasFecThread());
    remote.ProcessRecvVideoData(fecPackets[0].data(), static_cast<int>(fecPackets[0].size()));
    EXPECT_TRUE(remote.HasFecThread());
    remote.ProcessRecvVideoData(fecPackets[1].data(), static_cast<int>(fecPackets[1].size()));
    EXPECT_TRUE(remote.HasFecThread());
    remote.ProcessRecvVideoData(plainPackets[1].data(), static_cast<int>(plainPackets[1].size()));
    EXPECT_FALSE(remote.HasFecThread());
    EXPECT_FALSE(remote.IsFecMode());
    QuvelanVUninitialize();
}

TEST(PlayControl, RecordedVideoIsDrawnOnlyForStartedMembers)
{
    ASSERT_TRUE(QuvelanVInitialize());
    CVideoLocal video;
    RecordingSink sink;
    // Twenty-four packets of member 0x104 are recorded with the codec up, then replayed through
    // the play control.
    const auto packets = RecordPackets(video, sink, 24);
    QuvelanVUninitialize();

    IMediaPlayControl* player = new CMediaPlayControl;
    ASSERT_TRUE(player->Init(0));
    FakeVideoWindow window, other;
    // Member 0 is never shown.
    EXPECT_FALSE(player->StartRecvVideo(0, &window));
    ASSERT_TRUE(player->StartRecvVideo(0x104, &window));
    ASSERT_TRUE(player->StartRecvVideo(0x104, &other));  // keeps the first window
    IVideoView* view = player->GetVideoRemote(0x104);
    ASSERT_NE(view, nullptr);
    const VIDEO_RECT rect{0, 0, 320, 240};
    view->SetPreviewPos(&rect);
    for (const Bytes& p : packets) {
        player->PlayVideoStream(0, p.data(), static_cast<int>(p.size()));
        Bytes foreign = p;
        // Bytes 1 and 2 carry the member id low byte first, so setting byte 1 to 0x08 turns 0x104
        // into 0x108.
        foreign[1] = 0x08;  // a member nobody started
        player->PlayVideoStream(0, foreign.data(), static_cast<int>(foreign.size()));
    }
    EXPECT_TRUE(WaitUntil([&] { return window.AdvancesSince(0, 2); }));
    // The second window given for 0x104 never receives a picture, and the 0x108 copies draw
    // nowhere.
    EXPECT_TRUE(other.Pictures().empty());
    EXPECT_TRUE(player->StopRecvVideo(0x104));
    EXPECT_EQ(player->GetVideoRemote(0x104), nullptr);
    player->Uninit();
    delete player;
}

TEST(VideoLocalRates, SetBitRatePicksTheRowAtOrBelowTheRate)
{
    struct Case {
        int kbps;
        int encoderRate;
        int frameRate;
        int quality;
    };
    // The encoder rate is 80 percent of kbps times 1000, for example 512 gives 409600 and 383
    // gives 306400, with 1000 where that would be 0 or below. The nominal rate keeps kbps times
    // 1000 unchanged, even -5000.
    const Case cases[] = {
        {512, 409600, 18, 68}, {0, 1000, 1, 48},  {2048, 1638400, 20, 78}, {1024, 819200, 20, 76},
        {100, 80000, 5, 68},   {10, 8000, 1, 52}, {-5, 1000, 18, 68},      {383, 306400, 12, 68},
    };
    CVideoLocal video;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kbps);
        video.SetBitRate(c.kbps);
        const ST_CAPENC_PARAM p = video.Param();
        EXPECT_EQ(video.NominalBitRate(), c.kbps * 1000);
        EXPECT_EQ(p.nBitRate, c.encoderRate);
        EXPECT_EQ(p.nFrameRate, c.frameRate);
        EXPECT_EQ(p.nKeyFrameInterval, c.frameRate);
        EXPECT_EQ(p.nVBRQuqlity, c.quality);
    }
}

TEST(VideoLocalRates, FrameRateOutsideOneToThirtyBecomesFifteen)
{
    CVideoLocal video;
    // Any rate outside 1 to 30 gives 15, and the key-frame interval always equals the frame rate.
    for (auto [in, out] : {std::pair{0, 15}, {31, 15}, {-3, 15}, {1, 1}, {30, 30}, {20, 20}}) {
        video.SetFrameRate(in);
        EXPECT_EQ(video.Param().nFrameRate, out) << in;
        EXPECT_EQ(video.Param().nKeyFrameInterval, out) << in;
    }
}

TEST(VideoLocalRates, StartCaptureFillsTheBlockFromThePresetOfTheSizeType)
{
    struct Case {
        int encoder;
        int maxKbps;
        int encodeMode;
        int maxBitRate;
    };
    // A maximum of 0 or above 2048 kbps gives a 2048000 cap, while 1000 gives 1000000. Encode mode
    // is 1 for encoder rows 1 and 3.
    const Case cases[] = {{0, 0, 0, 2048000}, {1, 3000, 1, 2048000}, {2, 2048, 0, 2048000}, {3, 1000, 1, 1000000}};
    ASSERT_TRUE(QuvelanVInitialize());
    CVideoLocal video;
    // With a device index one past the list, StartCapture fails but still fills the parameter
    // block the test reads.
    const int noDevice = CDSCapture::GetDevicesCount();  // past the list: no capture is made
    for (const Case& c : cases) {
        SCOPED_TRACE(c.encoder);
        EXPECT_FALSE(video.StartCapture(noDevice, c.encoder, 0, 12, 70, 256, 90, 768, c.maxKbps, 640, 480));
        const ST_CAPENC_PARAM p = video.Param();
        EXPECT_EQ(p.nDevice, noDevice);
        EXPECT_EQ(p.nCodec, c.encoder);
        EXPECT_EQ(p.EncodeMode, c.encodeMode);
        EXPECT_EQ(p.nMaxBitRate, c.maxBitRate);
        EXPECT_EQ(p.nFrameRate, 12);
        EXPECT_EQ(p.nKeyFrameInterval, 12);
        EXPECT_EQ(p.nWidth, 640);
        EXPECT_EQ(p.nHeight, 480);
        EXPECT_EQ(p.nInput, 0);
        EXPECT_EQ(p.nComplexity, 1);
        EXPECT_EQ(p.nVBRQuqlity, 70);
        EXPECT_EQ(p.nBitRate, 256000);
        EXPECT_EQ(video.NominalBitRate(), 256000);
    }
    {
        TraceCapture trace;
        // Switching to the large preset takes its quality 90 and 768 kbps and keeps the cap of
        // 1000000 set by the last start.
        video.SetVideoWidth(1);
        EXPECT_TRUE(trace.Contains(
            "CVideoLocal::SetVideoWidth bVideoSizeType=1 nVBRQuqlity=90,nBitRate=768000,nMaxBitRate=1000000"));
    }
    ST_CAPENC_PARAM p = video.Param();
    EXPECT_EQ(p.nComplexity, 2);
    EXPECT_EQ(p.nVBRQuqlity, 90);
    EXPECT_EQ(p.nBitRate, 768000);
    EXPECT_EQ(p.nWidth, 640);  // the picture keeps its size
    {
        TraceCapture trace;
        // Setting the size type it already has does nothing and traces nothing.
        video.SetVideoWidth(1);
        EXPECT_FALSE(trace.Contains("SetVideoWidth"));
    }
    EXPECT_FALSE(video.StartCapture(noDevice, 2, 0, 12, 70, 256, 90, 768, 0, 640, 480));
    EXPECT_EQ(video.Param().nComplexity, 2) << "a new start keeps the current size type";
    EXPECT_EQ(video.Param().nBitRate, 768000);
    // Without a capture the device calls answer 0.
    char name[16];
    int size[2];
    EXPECT_EQ(video.GetInputCount(), 0);
    EXPECT_EQ(video.GetInputName(0, name, sizeof name), 0);
    EXPECT_EQ(video.GetSizeCount(), 0);
    EXPECT_EQ(video.GetSize(0, size), 0);
    EXPECT_EQ(video.GetVideoColor(0), 0);
    EXPECT_EQ(video.GetTVFormat(), 0);
    QuvelanVUninitialize();
}

TEST(VideoLocalSend, FecIsOnFromTheStartAndEveryPacketPassesTheGate)
{
    ASSERT_TRUE(QuvelanVInitialize());
    CVideoLocal video;
    EXPECT_TRUE(video.IsFecOn());
    EXPECT_EQ(video.FecK(), 8);
    EXPECT_EQ(video.FecM(), 2);

    // sent is atomic because the WaitUntil loop reads it while SendPacket increments it.
    struct CountingSender : IMediaSender {
        BOOL SendPacket(const BYTE*, int) override
        {
            ++sent;
            return TRUE;
        }
        BOOL SendPauseRecvVideo(WORD, BOOL) override { return FALSE; }
        BOOL SendChangeVideoSize(WORD, int, int) override { return FALSE; }
        std::atomic<int> sent{0};
    } sender;
    RecordingSink sink;
    video.SetSender(&sender);
    ASSERT_TRUE(StartTestPattern(video));
    ASSERT_TRUE(video.StartSend(0x104));
    ASSERT_TRUE(WaitUntil([&] { return sender.sent >= 5; }));

    // Stopped sending: recording with a preview lent still gets packets, the server none.
    video.StopSend();
    video.SetRecordSink(TRUE, 0x104, &sink);
    CVideoLocalPreview* preview = video.GetPreview();
    const int sentBefore = sender.sent;
    ASSERT_TRUE(WaitUntil([&] { return sink.Count() >= 5; }));
    for (const Bytes& p : sink.Packets()) {
        ASSERT_GE(p.size(), 6u);
        EXPECT_EQ(p[0], MD_PACKET_VIDEO);
        EXPECT_TRUE(p[3] & MD_VIDEO_FLAG_FEC);
        // The member id is read low byte first from bytes 1 and 2.
        EXPECT_EQ(p[1] | (p[2] << 8), 0x104);
    }
    EXPECT_LE(sender.sent, sentBefore + 1);  // at most a packet already on its way
    video.ReleasePreview(preview);
    video.StopCapture();
    EXPECT_FALSE(video.IsCapturing());
    QuvelanVUninitialize();
}

TEST(MediaControlLiteVideo, ShowsOnlyItsOwnCamerasPreview)
{
    CMediaControlLite lite;
    ASSERT_TRUE(lite.Init());
    EXPECT_NE(lite.GetVideoLocalStream(), nullptr);
    FakeVideoWindow window;
    // Before login the own id is 0, which is never shown.
    EXPECT_FALSE(lite.StartRecvVideo(0, 0, &window));
    EXPECT_EQ(lite.GetVideoRemote(0), nullptr);
    // SetRender fails for a member that is not shown.
    EXPECT_FALSE(lite.SetRender(0x108, TRUE));
    lite.Uninit();
}

}  // namespace

// Each frame's last block goes out with the frame: no block carries pieces of two frames,
// and a piece that ends a frame is the last piece of its block.
TEST(VideoLocalSend, FecBlocksGoOutWithTheirFrame)
{
    ASSERT_TRUE(QuvelanVInitialize());
    CVideoLocal video;
    RecordingSink sink;
    // Forty packets give the check several frames to span; at least two must end within them.
    const auto packets = RecordPackets(video, sink, 40);
    int framesEnded = 0;
    for (const Bytes& p : packets) {
        ASSERT_GE(p.size(), static_cast<size_t>(FEC_PACKET_HEADER_SIZE + FEC_SYMBOL_SIZE));
        // The FEC block is the last FEC_BLOCK_SIZE bytes of each packet; the size check above
        // keeps this inside the packet.
        const BYTE* block = p.data() + p.size() - FEC_BLOCK_SIZE;
        FecBlockLayout layout;
        ASSERT_TRUE(ReadFecBlockLayout(block, FEC_BLOCK_SIZE, &layout));
        FecPieceHeader first;
        ASSERT_TRUE(first.Read(block + layout.pieceOffset[0], layout.pieceLength[0]));
        for (int i = 0; i < layout.pieceCount; ++i) {
            FecPieceHeader piece;
            ASSERT_TRUE(piece.Read(block + layout.pieceOffset[i], layout.pieceLength[i]));
            // Every piece in a block must carry the first piece's frame number.
            EXPECT_EQ(piece.frameNumber, first.frameNumber);
            if (piece.last) {
                // A piece that ends a frame has to be the block's last piece.
                EXPECT_EQ(i, layout.pieceCount - 1);
                ++framesEnded;
            }
        }
    }
    EXPECT_GE(framesEnded, 2);
    QuvelanVUninitialize();
}
