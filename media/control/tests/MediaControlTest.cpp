/*
 * Tests the media control classes over loopback, against the reference audio/video server and
 * against a hand-driven ScriptedServer. Covered are the login handshake, requests and their
 * answers in order, UDP linking and the fall back to a TCP relay, and keep-alive and
 * resubscription timing on the fixture's test clock. It also checks that short, long, mismatched
 * and garbled server messages are handled without harm, and that logout and sink replacement
 * return without hanging. The LoopbackRoomTest fixture supplies the server, options, clock and
 * Login helper. ExchangeFrame checks a video frame end to end through fragmenting and reassembly.
 */
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "common/testing/TraceCapture.h"
#include "common/testing/WaitUntil.h"
#include "media/control/IRecordAVSink.h"
#include "media/control/MediaControl.h"
#include "media/control/MediaControlLite.h"
#include "media/control/tests/MediaTestSupport.h"
#include "media/packets/MediaPacket.h"
#include "media/packets/VideoFragmenter.h"
#include "media/packets/VideoReassembler.h"
#include "media/session/MdMessage.h"
#include "platform/qtcpc/FramedConnection.h"
#include "platform/qtcpc/Listener.h"
#include "platform/qtcpc/qtcpc.h"
#include "testing/servers/media/AVServer.h"

namespace {

using Bytes = std::vector<BYTE>;

using qv::test::RecordingNotify;
using qv::test::RecordingSink;
using qv::test::WaitUntil;

// Advancing the test clock only makes timed work due. Turn's 80 ms real sleep lets the session
// threads act on it, so a check after Turn that nothing new happened means something.
class MediaControlTest : public qv::test::LoopbackRoomTest {
protected:
    // Lets the session threads take at least one more turn.
    static void Turn() { qv::SleepMs(80); }
};

TEST_F(MediaControlTest, FullClassSendsConnectWordThenLoginAndLinksOverUdp)
{
    RecordingNotify notify;
    CMediaControl control;
    Login(control, notify, kA);
    EXPECT_EQ(notify.Count("login 1"), 1);
    EXPECT_EQ(notify.Count("link 1"), 1);
    auto messages = m_server.ConnectionMessages();
    ASSERT_EQ(messages.size(), 1u);
    ASSERT_GE(messages[0].size(), 2u);
    // The full class's first message on the connection is the two-byte connect word, then the
    // login with the member id and the 1234 that Login passes.
    EXPECT_EQ(messages[0][0], (Bytes{0x28, 0x11}));
    EXPECT_EQ(messages[0][1], CMdMessage::Login(kA, 1234));
    // Relay flag 0 and no relay request mean the UDP link answered.
    EXPECT_EQ(control.StreamControl().RelayFlag(), 0);
    EXPECT_EQ(m_server.CountEvents(REQUEST_MD_TCP_RELAY), 0);
}

TEST_F(MediaControlTest, LiteClassLogsInFirstAndTellsOnlyTheLink)
{
    RecordingNotify notify;
    CMediaControlLite control;
    Login(control, notify, kA + 1);
    auto messages = m_server.ConnectionMessages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0][0], CMdMessage::Login(kA + 1, 1234));
    // The lite class reports only the link, never a login line.
    EXPECT_EQ(notify.Lines(), std::vector<std::string>{"link 1"});
    // Its audio calls go nowhere.
    EXPECT_EQ(control.GetAudioStream(), nullptr);
    EXPECT_FALSE(control.StartRecvAudio(kB, 1));
    EXPECT_FALSE(control.StopRecvAudio(kB));
    EXPECT_FALSE(control.StartRecvVideo(kB, 1, nullptr));
    EXPECT_FALSE(control.StopRecvVideo(kB));
    EXPECT_FALSE(control.StopRecvVideo(0));
    // Id 0 and other members fail, but its own id succeeds without sending anything.
    EXPECT_TRUE(control.StopRecvVideo(kA + 1));  // its own preview: nothing goes to the server
    Turn();
    // Only login, keep-alive and UDP probe events (event base + 1) may have reached the server.
    for (const auto& e : m_server.Events())  // login, keep-alive and probes only
        EXPECT_TRUE(e.wCmdID == REQUEST_MD_LOGIN || e.wCmdID == REQUEST_MD_ACTIVE ||
                    e.wCmdID == CAVServer::kUdpEventBase + 1)
            << e.wCmdID;
}

TEST_F(MediaControlTest, RequestsReachTheServerAndAnswersReachTheClient)
{
    RecordingNotify na, nb;
    CMediaControl a, b;
    // No engine lock is held while the client is told: another thread can take it.
    na.hook = [&] { std::thread([&] { a.VideoRecvList(); }).join(); };
    nb.hook = [&] { std::thread([&] { b.VideoRecvList(); }).join(); };
    Login(a, na, kA);
    Login(b, nb, kB);

    // Id 0 and the control's own id are refused for receiving video, and nothing is sent for them.
    EXPECT_FALSE(b.StartRecvVideo(0, 1, nullptr));
    EXPECT_FALSE(b.StartRecvVideo(kB, 1, nullptr));  // own id: no request
    ASSERT_TRUE(b.StartRecvVideo(kA, 77, nullptr));
    ASSERT_TRUE(na.WaitFor("startvideo 260 1"));
    ASSERT_TRUE(b.StartRecvAudio(kA, 55));
    ASSERT_TRUE(na.WaitFor("startaudio 1"));
    ASSERT_TRUE(b.SendChangeVideoSize(kA, 180, 240));
    ASSERT_TRUE(na.WaitFor("size 260 1"));
    ASSERT_TRUE(b.SetRender(kA, FALSE));
    ASSERT_TRUE(b.SetRender(kA, TRUE));
    ASSERT_TRUE(b.StopRecvVideo(kA));
    ASSERT_TRUE(na.WaitFor("stopvideo 260 1"));
    ASSERT_TRUE(b.StopRecvAudio(kA));
    ASSERT_TRUE(na.WaitFor("stopaudio 1"));
    ASSERT_TRUE(b.StopRecvVideo(kB));  // own id still tells the server
    // Stopping its own id still sends a request, so B's stop-video events become two: one for A
    // and this one.
    ASSERT_TRUE(WaitUntil([&] { return m_server.CountEvents(REQUEST_MD_STOP_RECV_VIDEO, kB) == 2; }));

    std::vector<std::string> seen;
    for (const auto& e : m_server.Events()) {
        if (e.wMember != kB)
            continue;
        // Each of B's events becomes "command:media id:value:flag", so order and arguments compare
        // in one vector.
        seen.push_back(std::to_string(e.wCmdID) + ":" + std::to_string(e.wMediaID) + ":" + std::to_string(e.dwValue) +
                       ":" + std::to_string(e.bFlag));
    }
    // SetRender FALSE then TRUE shows up as two pause requests with flag 1 and then 0. Only start
    // requests carry the value.
    const std::vector<std::string> expected = {
        std::to_string(REQUEST_MD_START_RECV_VIDEO) + ":260:77:0",
        std::to_string(REQUEST_MD_START_RECV_AUDIO) + ":260:55:0",
        std::to_string(REQUEST_MD_CHANGE_VIDEO_SIZE) + ":260:0:0",
        std::to_string(REQUEST_MD_PAUSE_RECV_VIDEO) + ":260:0:1",
        std::to_string(REQUEST_MD_PAUSE_RECV_VIDEO) + ":260:0:0",
        std::to_string(REQUEST_MD_STOP_RECV_VIDEO) + ":260:0:0",
        std::to_string(REQUEST_MD_STOP_RECV_AUDIO) + ":260:0:0",
        std::to_string(REQUEST_MD_STOP_RECV_VIDEO) + ":264:0:0",
    };
    // Keep-alives and probes may interleave; the requests come in this order.
    std::vector<std::string> requests;
    for (const auto& s : seen)
        if (s.rfind(std::to_string(REQUEST_MD_ACTIVE) + ":", 0) != 0 && s.rfind("257:", 0) != 0)
            requests.push_back(s);
    EXPECT_EQ(requests, expected);
}

// Cuts a frame with the packet layer, sends each packet through A's sender, and puts
// together what B's recording sink receives.
void ExchangeFrame(IMediaSender& sender, RecordingSink& sink, WORD id, int frameLength)
{
    // Bytes i*7+1 (1, 8, 15, … wrapping at 256) form a pattern in which misordered or lost pieces
    // show. Only the frameLength bytes after the first 6 are handed to the fragmenter.
    std::vector<BYTE> storage(6 + frameLength);
    for (int i = 0; i < frameLength; ++i)
        storage[6 + i] = static_cast<BYTE>(i * 7 + 1);
    const Bytes original(storage.begin() + 6, storage.end());
    // The sink's packet count before sending, so that only this frame's packets are reassembled.
    size_t before = sink.Packets().size();
    CVideoFragmenter fragmenter;
    int packets = fragmenter.SendFrame(storage.data() + 6, frameLength, id,
                                       [&](const BYTE* p, int n) { EXPECT_TRUE(sender.SendPacket(p, n)); });
    // SendFrame returns how many packets it cut. Wait for that many new ones, since delivery is
    // asynchronous.
    ASSERT_TRUE(WaitUntil([&] { return sink.Packets().size() >= before + packets; }));
    CVideoReassembler reassembler;
    const BYTE* frame = nullptr;
    int length = 0;
    bool done = false;
    auto got = sink.Packets();
    for (size_t i = before; i < got.size(); ++i)
        done = reassembler.AddPacket(got[i].data(), static_cast<int>(got[i].size()), &frame, &length);
    ASSERT_TRUE(done);
    EXPECT_EQ(Bytes(frame, frame + length), original);
}

TEST_F(MediaControlTest, TwoObjectsExchangeVideoOverUdp)
{
    RecordingNotify na, nb;
    RecordingSink sink;
    CMediaControl a, b;
    Login(a, na, kA);
    Login(b, nb, kB);
    b.SetRecordSink(TRUE, &sink);
    ASSERT_TRUE(b.StartRecvVideo(kA, 1, nullptr));
    ASSERT_TRUE(na.WaitFor("startvideo 260 1"));
    ExchangeFrame(a, sink, kA, 2788);
    // On a UDP link the pieces go only by UDP, at least two for 2788 bytes.
    EXPECT_GE(m_server.ForwardedUdp(), 2);
    EXPECT_EQ(m_server.ForwardedTcp(), 0);
    ASSERT_FALSE(sink.flags.empty());
    // The first recorded packet carries flag 1.
    EXPECT_EQ(sink.flags[0], 1);  // start of frame
}

TEST_F(MediaControlTest, SilentUdpFallsBackToRelayOnceAndMediaFlowsThroughIt)
{
    // The server drops UDP, so the probes are never answered.
    m_server.SetUdpSilent(true);
    RecordingNotify na, nb;
    RecordingSink sink;
    CMediaControl a, b;
    Login(a, na, kA, false);
    Login(b, nb, kB, false);
    ASSERT_TRUE(na.WaitFor("login 1"));
    ASSERT_TRUE(nb.WaitFor("login 1"));
    ASSERT_TRUE(WaitUntil([&] { return a.StreamControl().IsProbing() && b.StreamControl().IsProbing(); }));
    // 5000 ms of probing is not yet enough. The fall back comes only at 5001, once on each side.
    m_clock.Advance(5000);
    Turn();
    EXPECT_EQ(na.Count("link 0") + nb.Count("link 0"), 0);
    m_clock.Advance(1);
    ASSERT_TRUE(na.WaitFor("link 0"));
    ASSERT_TRUE(nb.WaitFor("link 0"));
    // Each side sent its relay request before its report, but the server takes it on its
    // own thread: media sent before then would go to a side that no longer reads UDP.
    ASSERT_TRUE(WaitUntil([&] { return m_server.IsRelayed(kA) && m_server.IsRelayed(kB); }));

    b.SetRecordSink(TRUE, &sink);
    ASSERT_TRUE(b.StartRecvVideo(kA, 1, nullptr));
    ASSERT_TRUE(na.WaitFor("startvideo 260 1"));
    ExchangeFrame(a, sink, kA, 3000);
    // The same exchange now goes only through the TCP relay, at least three packets for 3000
    // bytes.
    EXPECT_GE(m_server.ForwardedTcp(), 3);
    EXPECT_EQ(m_server.ForwardedUdp(), 0);
    // Once: a frame went through the relay since, and no second request or report came.
    EXPECT_EQ(na.Count("link 0"), 1);
    EXPECT_EQ(na.Count("link 1"), 0);
    EXPECT_EQ(m_server.CountEvents(REQUEST_MD_TCP_RELAY, kA), 1);
    EXPECT_TRUE(m_server.IsRelayed(kA));
    EXPECT_TRUE(m_server.IsRelayed(kB));
}

TEST_F(MediaControlTest, KeepAliveOnceASecondUntilAnsweredThenNotBeforeTwentySeconds)
{
    // Unanswered keep-alives are repeated, but not more than once a second.
    m_server.SetAnswerActive(false);
    RecordingNotify notify;
    CMediaControl control;
    Login(control, notify, kA);
    auto actives = [&] { return m_server.CountEvents(REQUEST_MD_ACTIVE, kA); };
    ASSERT_TRUE(WaitUntil([&] { return actives() == 1; }));
    // Exactly 1000 ms later there is no second keep-alive. One more millisecond sends it.
    m_clock.Advance(1000);
    Turn();
    EXPECT_EQ(actives(), 1);  // not more than once a second
    m_clock.Advance(1);
    ASSERT_TRUE(WaitUntil([&] { return actives() == 2; }));
    m_server.SetAnswerActive(true);
    // With answers on, the third keep-alive is answered, and the session stores the current tick
    // as its last answer.
    m_clock.Advance(1001);
    ASSERT_TRUE(WaitUntil([&] { return actives() == 3; }));
    ASSERT_TRUE(WaitUntil([&] { return control.Session().LastActiveAnswer() == m_clock.TickMs(); }));
    // After an answer, 19000 + 1000 = 20000 ms pass without a keep-alive. The fourth goes out at
    // 20001.
    m_clock.Advance(19000);
    Turn();
    m_clock.Advance(1000);
    Turn();
    EXPECT_EQ(actives(), 3);
    m_clock.Advance(1);
    ASSERT_TRUE(WaitUntil([&] { return actives() == 4; }));
}

TEST_F(MediaControlTest, AfterServerRestartSubscriptionsAreRequestedAgainUntilConfirmed)
{
    RecordingNotify na, nb;
    CMediaControl a, b;
    Login(a, na, kA);
    Login(b, nb, kB);
    ASSERT_TRUE(b.StartRecvVideo(kA, 77, nullptr));
    ASSERT_TRUE(b.StartRecvAudio(kA, 55));
    ASSERT_TRUE(na.WaitFor("startaudio 1"));

    // Keeps the TCP and UDP ports, so the restarted server listens where the clients reconnect.
    ST_AV_SERVER_OPTIONS options;
    options.wPort = m_server.Port();
    options.udpPorts = m_server.UdpPorts();
    m_server.Stop();
    ASSERT_TRUE(nb.WaitFor("login 0"));
    ASSERT_TRUE(na.WaitFor("login 0"));
    CAVServer restarted;
    ASSERT_TRUE(restarted.Start(options));
    // The restarted server doesn't confirm receive requests, so B's requests stay on its resend
    // lists.
    restarted.SetConfirmRecv(false);

    auto requests = [&](WORD cmd) {
        int n = 0;
        for (const auto& e : restarted.Events())
            if (e.wMember == kB && e.wCmdID == cmd) {
                // Every repeat must carry the value first given: 77 for video, 55 for audio.
                EXPECT_EQ(e.dwValue, cmd == REQUEST_MD_START_RECV_VIDEO ? 77u : 55u);
                ++n;
            }
        return n;
    };
    // At 1999 ms B has not reconnected, and the new server saw no connection. At 2000 it logs in
    // again.
    m_clock.Advance(1999);  // the retry pause is 2 s
    Turn();
    EXPECT_TRUE(restarted.ConnectionMessages().empty());
    EXPECT_EQ(nb.Count("login 0"), 1);
    m_clock.Advance(1);
    ASSERT_TRUE(nb.WaitFor("login 1", 2));
    // Right after the new login both subscriptions are requested once.
    ASSERT_TRUE(WaitUntil([&] { return requests(REQUEST_MD_START_RECV_VIDEO) == 1; }));
    EXPECT_EQ(requests(REQUEST_MD_START_RECV_AUDIO), 1);
    // The next round is not at 5000 ms but at 5001, with video and audio requested together.
    m_clock.Advance(5000);
    Turn();
    EXPECT_EQ(requests(REQUEST_MD_START_RECV_VIDEO), 1);  // not before 5 s
    m_clock.Advance(1);
    ASSERT_TRUE(WaitUntil([&] { return requests(REQUEST_MD_START_RECV_VIDEO) == 2; }));
    EXPECT_EQ(requests(REQUEST_MD_START_RECV_AUDIO), 2);

    // Once confirmed, the third round empties both resend lists. Two further 5001 ms steps then
    // bring no more requests.
    restarted.SetConfirmRecv(true);
    m_clock.Advance(5001);
    ASSERT_TRUE(WaitUntil([&] { return requests(REQUEST_MD_START_RECV_VIDEO) == 3; }));
    ASSERT_TRUE(WaitUntil([&] { return b.VideoResendList().empty() && b.AudioResendList().empty(); }));
    ASSERT_TRUE(na.WaitFor("startvideo 260 1", 2));  // the sender is told again
    m_clock.Advance(5001);
    Turn();
    m_clock.Advance(5001);
    Turn();
    EXPECT_EQ(requests(REQUEST_MD_START_RECV_VIDEO), 3);
    EXPECT_EQ(requests(REQUEST_MD_START_RECV_AUDIO), 3);
    // The receive list keeps the subscription and its value through the restart.
    EXPECT_EQ(b.VideoRecvList(), (std::map<WORD, DWORD>{{kA, 77}}));
    restarted.Stop();
}

TEST_F(MediaControlTest, SendOnALostSessionIsAFailure)
{
    RecordingNotify notify;
    CMediaControl control;
    Login(control, notify, kA);
    m_server.Stop();
    ASSERT_TRUE(notify.WaitFor("login 0"));
    // After "login 0" requests fail at once.
    EXPECT_FALSE(control.StartRecvAudio(kB, 1));
    EXPECT_FALSE(control.SetRender(kB, TRUE));
}

// A hand-driven server for answers the reference server never gives.
class ScriptedServer {
public:
    // Listens on a free loopback port. The thread accepts one connection within 5 s and stores it
    // under the lock, because Accepted polls it from the test thread.
    ScriptedServer()
    {
        m_listener.Listen("127.0.0.1", 0);
        m_thread = std::thread([this] {
            int fd = m_listener.Accept(5000);
            if (fd < 0)
                return;
            std::lock_guard<std::mutex> guard(m_lock);
            m_conn = std::make_unique<qtcpc::FramedConnection>(fd);
        });
    }
    ~ScriptedServer()
    {
        m_listener.Close();
        m_thread.join();
    }
    WORD Port() const { return m_listener.Port(); }
    bool Accepted()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_conn != nullptr;
    }
    // Uses m_conn without a check, so it needs Accepted to have returned true first.
    void Send(const Bytes& message)
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_conn->Send(message.data(), static_cast<int>(message.size()));
    }
    // Closes the connection from the server's side.
    void Drop()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_conn.reset();
    }
    // The next message with this id within ms; empty when none.
    Bytes Expect(WORD wCmdID, int ms = 2000)
    {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        Bytes buffer(MD_RECV_BUFFER);
        while (std::chrono::steady_clock::now() < deadline) {
            // Reads in 50 ms slices until the deadline, and a negative result ends the wait.
            // Messages under 10 bytes, or whose first two bytes (little-endian) hold another id,
            // are skipped.
            int n = m_conn->Recv(buffer.data(), static_cast<int>(buffer.size()), 50);
            if (n < 0)
                break;
            if (n >= 10 && (buffer[0] | (buffer[1] << 8)) == wCmdID)
                return Bytes(buffer.begin(), buffer.begin() + n);
        }
        return {};
    }

private:
    qtcpc::Listener m_listener;
    std::thread m_thread;
    std::mutex m_lock;
    std::unique_ptr<qtcpc::FramedConnection> m_conn;
};

class ScriptedMediaControlTest : public MediaControlTest {
protected:
    // Logs in as kA to the scripted server and waits until it accepted, so Send and Expect have a
    // connection.
    void ConnectTo(ScriptedServer& server, CMediaControlBase& control, RecordingNotify& notify)
    {
        control.SetOptions(m_options);
        control.SetNotify(&notify);
        ASSERT_TRUE(control.LoginMediaServer(kA, "127.0.0.1", server.Port(), 1));
        ASSERT_TRUE(WaitUntil([&] { return server.Accepted(); }));
    }
};

TEST_F(ScriptedMediaControlTest, LoginAnswerIsReadOnlyAtItsLengthAndStartsTheLinkWhateverItsResult)
{
    ScriptedServer server;
    RecordingNotify notify;
    CMediaControl control;
    ConnectTo(server, control, notify);
    // A login answer with result 2 and an empty port list. It is sent one byte short, then one
    // byte long, and neither gives a notice; only the exact length does.
    Bytes answer = CMdMessage::LoginAnswer(2, nullptr, 0);
    server.Send(Bytes(answer.begin(), answer.end() - 1));
    Bytes longer = answer;
    longer.push_back(0);
    server.Send(longer);
    Turn();
    EXPECT_TRUE(notify.Lines().empty());
    server.Send(answer);
    // Result 2 gives "login 0", yet the link starts probing anyway.
    ASSERT_TRUE(notify.WaitFor("login 0"));
    // An empty port list: no UDP answer can come, the link goes to relay after 5 s.
    ASSERT_TRUE(WaitUntil([&] { return control.StreamControl().IsProbing(); }));
    m_clock.Advance(5001);
    ASSERT_TRUE(notify.WaitFor("link 0"));
}

TEST_F(ScriptedMediaControlTest, ReannouncedStreamIsRequestedAgainWithItsValueUntilConfirmed)
{
    ScriptedServer server;
    RecordingNotify notify;
    CMediaControl control;
    ConnectTo(server, control, notify);
    ASSERT_FALSE(server.Expect(REQUEST_MD_LOGIN).empty());
    server.Send(CMdMessage::LoginAnswer(0, nullptr, 0));
    ASSERT_TRUE(notify.WaitFor("login 1"));
    ASSERT_TRUE(control.StartRecvVideo(kB, 77, nullptr));
    // Expect returns the whole message, which must match the builder's request byte for byte.
    ASSERT_EQ(server.Expect(REQUEST_MD_START_RECV_VIDEO), CMdMessage::StartRecvVideo(kB, 77));
    server.Send(CMdMessage::AnswerWithID(RESPONSE_MD_START_RECV_VIDEO, 0, kB));

    // A stream notice for a member being received puts it back on the resend list with its value
    // 77.
    server.Send(CMdMessage::MediaStreamNotify(kB, 0));
    server.Send(CMdMessage::MediaStreamNotify(kB + 4, 0));  // not received here: ignored
    // The first request goes out at once, then one every 5 s until confirmed.
    ASSERT_EQ(server.Expect(REQUEST_MD_START_RECV_VIDEO), CMdMessage::StartRecvVideo(kB, 77));
    EXPECT_EQ(control.VideoResendList(), (std::map<WORD, DWORD>{{kB, 77}}));
    // Result 3 doesn't confirm. The request repeats at exactly 5001 ms after the last, not within
    // 200 ms at 5000.
    server.Send(CMdMessage::AnswerWithID(RESPONSE_MD_START_RECV_VIDEO, 3, kB));  // refused: stays
    m_clock.Advance(5000);
    EXPECT_TRUE(server.Expect(REQUEST_MD_START_RECV_VIDEO, 200).empty());
    m_clock.Advance(1);
    ASSERT_EQ(server.Expect(REQUEST_MD_START_RECV_VIDEO), CMdMessage::StartRecvVideo(kB, 77));
    server.Send(CMdMessage::AnswerWithID(RESPONSE_MD_START_RECV_VIDEO, 0, kB));
    // Result 0 clears the resend list, and no request follows another 5001 ms.
    ASSERT_TRUE(WaitUntil([&] { return control.VideoResendList().empty(); }));
    m_clock.Advance(5001);
    EXPECT_TRUE(server.Expect(REQUEST_MD_START_RECV_VIDEO, 300).empty());
}

TEST_F(ScriptedMediaControlTest, WrongLengthsAreSilentOnlyForIdsTheClassReads)
{
    // A start-video answer one byte short, and an active answer cut to 8 bytes with version byte
    // 21.
    Bytes recvVideo = CMdMessage::AnswerWithID(RESPONSE_MD_START_RECV_VIDEO, 0, kB);
    recvVideo.pop_back();
    Bytes oldVersion = CMdMessage::Answer(RESPONSE_MD_ACTIVE, 0);
    oldVersion[2] = 21;
    oldVersion.resize(8);
    // Each class gets a fresh scripted server, notifier and trace.
    for (bool lite : {false, true}) {
        ScriptedServer server;
        RecordingNotify notify;
        std::unique_ptr<CMediaControlBase> control;
        if (lite)
            control = std::make_unique<CMediaControlLite>();
        else
            control = std::make_unique<CMediaControl>();
        const std::string name = lite ? "CMediaControlLite" : "CMediaControl";
        ConnectTo(server, *control, notify);
        qv::test::TraceCapture trace;
        server.Send(recvVideo);
        server.Send(oldVersion);
        server.Send(CMdMessage::Answer(RESPONSE_MD_STOP_SEND_VIDEO, 0));
        // The stop-send answer after the two bad ones still notifies, so reading went on.
        ASSERT_TRUE(notify.WaitFor("stopvideo 260 1"));
        const std::string text = trace.Text();
        // Only the extra cameras' class does not read this answer at all.
        EXPECT_EQ(text.find(name + "::ProcessRecvData Unknown wCmdID=4624 \r\n") != std::string::npos, lite) << text;
        // Both classes trace the version mismatch, 21 against their own 22.
        EXPECT_NE(
            text.find(name + "::ProcessRecvData pHeader->wCmdID=4645 pHeader->nVersion=21 QUVELAN_CMD_VERSION=22"),
            std::string::npos)
            << text;
    }
}

TEST_F(MediaControlTest, LogoutAbortsAConnectThatGetsNoAnswer)
{
    // A listener whose queue is full drops further connection requests unanswered.
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    // Binds port 0 on loopback, and getsockname then reads back the port chosen.
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(::listen(listener, 0), 0);
    ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len), 0);
    std::vector<int> fillers;
    // Three non-blocking connects, never accepted, fill the queue of the listener with backlog 0.
    for (int i = 0; i < 3; ++i) {
        fillers.push_back(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0));
        ::connect(fillers.back(), reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    }
    qv::SleepMs(50);

    RecordingNotify notify;
    CMediaControl control;
    control.SetOptions(m_options);
    control.SetNotify(&notify);
    ASSERT_TRUE(control.LoginMediaServer(kA, "127.0.0.1", ntohs(addr.sin_port), 1));
    qv::SleepMs(200);  // the session thread is inside its connect by now
    const auto start = std::chrono::steady_clock::now();
    control.LogoutMediaServer();
    // Logout must return within 3 s even though the connect never completes, and no login is
    // reported.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
    EXPECT_EQ(notify.Count("login 1"), 0);
    for (int fd : fillers)
        ::close(fd);
    ::close(listener);
}

TEST_F(ScriptedMediaControlTest, LogoutReturnsWhileTheServerStopsReadingRelayedMedia)
{
    ScriptedServer server;
    RecordingNotify notify;
    CMediaControl control;
    ConnectTo(server, control, notify);
    // Relay forced before the login answer: the link reports 0 and media goes over the TCP
    // session.
    ASSERT_TRUE(control.SetTcpRelay(TRUE));
    ASSERT_FALSE(server.Expect(REQUEST_MD_LOGIN).empty());
    server.Send(CMdMessage::LoginAnswer(0, nullptr, 0));
    ASSERT_TRUE(notify.WaitFor("link 0"));
    // The server reads nothing more: relayed packets pile up until the session's send
    // blocks, and then the relay queue stays full.
    const Bytes packet(1400, MD_PACKET_VIDEO);
    int refusedInARow = 0;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // Sends until 200 refusals in a row, sleeping 1 ms after each, or 30 s pass. A success resets
    // the run, so only a queue that stays full passes.
    while (refusedInARow < 200 && std::chrono::steady_clock::now() < deadline) {
        if (control.SendPacket(packet.data(), static_cast<int>(packet.size()))) {
            refusedInARow = 0;
        } else {
            ++refusedInARow;
            qv::SleepMs(1);
        }
    }
    ASSERT_GE(refusedInARow, 200);

    qv::test::TraceCapture trace;
    std::atomic<bool> done{false};
    std::thread logout([&] {
        control.LogoutMediaServer();
        done = true;
    });
    // If logout hasn't returned, dropping the server side unblocks it, so the join ends and the
    // test fails instead of hanging.
    const bool returned = WaitUntil([&] { return done.load(); });
    if (!returned)
        server.Drop();
    logout.join();
    EXPECT_TRUE(returned);
    const std::string text = trace.Text();
    size_t at = 0;
    // Each search starts at the last match, so the trace must hold these lines in this order.
    for (const char* line :
         {"CMediaControl::LogoutMediaServer 1\r\n", "CMediaControl::LogoutMediaServer 2\r\n",
          "CMediaControl::CloseSocket\r\n", "CMediaControl::CloseSocket qtcpc_disconnect\r\n",
          "CMediaControl::CloseSocket StopThread\r\n", "CMediaControl::CloseSocket qtcpc_closesocket\r\n",
          "CMediaControl::LogoutMediaServer 3\r\n"}) {
        at = text.find(line, at);
        EXPECT_NE(at, std::string::npos) << line;
    }
}

// A recorder that holds every write until it is let go.
class BlockingSink : public IRecordAVSink {
public:
    // Marks the write as running, wakes WaitWriting, then blocks until Release. One condition
    // variable serves both waits.
    void WriteVideo(BOOL, const BYTE*, int) override
    {
        std::unique_lock<std::mutex> lock(m_lock);
        m_writing = true;
        m_changed.notify_all();
        m_changed.wait(lock, [this] { return m_released; });
        m_writing = false;
    }
    void WriteAudio(BOOL, const BYTE*, int) override {}
    void WaitWriting()
    {
        std::unique_lock<std::mutex> lock(m_lock);
        m_changed.wait(lock, [this] { return m_writing; });
    }
    void Release()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_released = true;
        m_changed.notify_all();
    }
    bool Writing()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_writing;
    }

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    bool m_writing = false;
    bool m_released = false;
};

TEST(MediaControlRecord, ReplacingTheSinkWaitsForTheWriteInProgress)
{
    CMediaControl control;
    BlockingSink sink;
    control.SetRecordSink(TRUE, &sink);
    // One packet flagged as both start and end of a frame, so the whole frame goes to the sink's
    // WriteVideo at once.
    const BYTE packet[8] = {MD_PACKET_VIDEO, 1, 0, MD_VIDEO_FLAG_START | MD_VIDEO_FLAG_END, 0, 0, 7, 7};
    std::thread stream([&] { control.OnVideoPacket(packet, sizeof packet); });
    sink.WaitWriting();
    std::atomic<bool> replaced{false};
    std::thread client([&] {
        // Must block until the running write returns. Replaced stays false for 50 ms, and Writing
        // is false when the call does return.
        control.SetRecordSink(FALSE, nullptr);
        // The recorder frees its sink here; no write may still be running in it.
        EXPECT_FALSE(sink.Writing());
        replaced = true;
    });
    qv::SleepMs(50);
    EXPECT_FALSE(replaced.load());
    sink.Release();
    stream.join();
    client.join();
    EXPECT_TRUE(replaced.load());
}

// A library caller that logs out (or closes, logs in again, uninitialises) from inside a
// notification gets a refusal and a trace line instead of a thread waiting for itself;
// the object goes on working and logs out from the caller's own thread.
TEST_F(MediaControlTest, LogoutFromInsideANotificationIsRefusedAndTheObjectGoesOn)
{
    struct Row {
        bool lite;
        std::vector<std::string> notices;  // the notifications the hook runs in
    };
    // The full class notifies login and link, the lite class only link, and the hook runs inside
    // each.
    const Row rows[] = {{false, {"login 1", "link 1"}}, {true, {"link 1"}}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.lite ? "CMediaControlLite" : "CMediaControl");
        qv::test::TraceCapture trace;
        RecordingNotify notify;
        std::unique_ptr<CMediaControlBase> control;
        if (row.lite)
            control = std::make_unique<CMediaControlLite>();
        else
            control = std::make_unique<CMediaControl>();
        std::mutex lock;
        std::vector<BOOL> results;
        // Tries every teardown and login call from inside the notification. Each must return FALSE
        // and trace a refusal.
        notify.hook = [&] {
            const BOOL logout = control->LogoutMediaServer();
            control->CloseSocket();
            control->Uninit();
            const BOOL login = control->LoginMediaServer(kA, "127.0.0.1", m_server.Port(), 1234);
            std::lock_guard<std::mutex> guard(lock);
            results.push_back(logout);
            results.push_back(login);
        };
        Login(*control, notify, kA);
        for (const std::string& notice : row.notices)
            ASSERT_TRUE(notify.WaitFor(notice));
        {
            std::lock_guard<std::mutex> guard(lock);
            // Two FALSE results, logout and login, per notification.
            EXPECT_EQ(results, std::vector<BOOL>(row.notices.size() * 2, FALSE));
        }
        notify.hook = nullptr;
        const std::string name = row.lite ? "CMediaControlLite" : "CMediaControl";
        for (const char* call : {"LogoutMediaServer", "CloseSocket", "Uninit", "LoginMediaServer"})
            EXPECT_TRUE(trace.Contains(name + "::" + call + " refused: called from a notification")) << call;
        // Still logged in, until the logout from the caller's thread.
        EXPECT_TRUE(control->Session().IsConnected());
        EXPECT_TRUE(control->Session().IsRunning());
        EXPECT_TRUE(control->LogoutMediaServer());
        EXPECT_FALSE(control->Session().IsRunning());
    }
}

TEST_F(MediaControlTest, RelayForcedBeforeTheLoginAnswerIsUsedAtOnce)
{
    RecordingNotify na, nb;
    RecordingSink sink;
    CMediaControl a, b;
    a.SetOptions(m_options);
    a.SetNotify(&na);
    ASSERT_TRUE(a.LoginMediaServer(kA, "127.0.0.1", m_server.Port(), 1234));
    // SetTcpRelay right after LoginMediaServer, before the answer, goes straight to relay: no
    // probe and no "link 1".
    ASSERT_TRUE(a.SetTcpRelay(TRUE));  // the client's calling order
    ASSERT_TRUE(na.WaitFor("link 0"));
    ASSERT_TRUE(WaitUntil([&] { return m_server.IsRelayed(kA); }));
    Login(b, nb, kB);
    b.SetRecordSink(TRUE, &sink);
    ASSERT_TRUE(b.StartRecvVideo(kA, 1, nullptr));
    ASSERT_TRUE(na.WaitFor("startvideo 260 1"));
    ExchangeFrame(a, sink, kA, 1394);
    EXPECT_EQ(na.Count("link 1"), 0);
    EXPECT_EQ(m_server.CountEvents(CAVServer::kUdpEventBase + 1, kA), 0);  // never probed
}

TEST_F(ScriptedMediaControlTest, MalformedServerMessagesAreDroppedWithoutHarm)
{
    ScriptedServer server;
    RecordingNotify notify;
    RecordingSink sink;
    CMediaControl control;
    control.SetRecordSink(TRUE, &sink);
    ConnectTo(server, control, notify);
    server.Send(CMdMessage::LoginAnswer(0, nullptr, 0));
    ASSERT_TRUE(notify.WaitFor("login 1"));

    // The fixed seed 11 makes the 2000 mutations the same on every run.
    std::mt19937 rng(11);
    const WORD ports[] = {9};
    const BYTE video[8] = {3, 0x08, 0x01, 0x06, 0, 0, 1, 2};
    const std::vector<Bytes> seeds = {CMdMessage::LoginAnswer(0, ports, 1), CMdMessage::Relay(video, 8),
                                      CMdMessage::MediaStreamNotify(kB, 1), CMdMessage::ChangeVideoSizeNotify(kA, 1, 1),
                                      CMdMessage::AnswerWithID(RESPONSE_MD_START_RECV_VIDEO, 0, kB)};
    for (int i = 0; i < 2000; ++i) {
        Bytes m = seeds[rng() % seeds.size()];
        switch (rng() % 3) {
        // Cut to 1..size bytes, XOR one byte with a nonzero mask, or replace the message with 1 to
        // 300 random bytes.
        case 0: m.resize(1 + rng() % m.size()); break;
        case 1: m[rng() % m.size()] ^= static_cast<BYTE>(1 + rng() % 255); break;
        default:
            m.resize(1 + rng() % 300);
            for (auto& byte : m)
                byte = static_cast<BYTE>(rng());
        }
        if (m.size() >= 6 && m[0] == 0x01 && m[1] == 0x12)
            continue;  // a valid login answer would start the link
        server.Send(m);
    }
    // A well-formed relay message still gets through afterwards.
    server.Send(CMdMessage::Relay(video, 8));
    // The final well-formed relay must reach the sink, so the garbage left reading and relaying
    // working.
    ASSERT_TRUE(WaitUntil([&] {
        for (const auto& p : sink.Packets())
            if (p == Bytes(video, video + 8))
                return true;
        return false;
    }));
}

}  // namespace
