/*
 * Tests of CStreamControl's link and of CUdpSocket, with loopback datagram sockets playing the
 * stream server. FakeSink records every session message the link sends and every result and packet
 * it hands up, all under one lock, so the test thread can read while the link's threads write.
 * UdpPeer binds a loopback socket, remembers each sender and answers probes by echoing them. The
 * fixture gives the link a ManualClock, so the five-second fallback, keep-alives and reprobes fire
 * only when a test advances it. Tests mostly wait with WaitUntil and use short real sleeps only to
 * show that nothing more happens.
 */
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <mutex>
#include <vector>

#include "common/testing/WaitUntil.h"
#include "media/link/StreamControl.h"
#include "media/session/MdMessage.h"

namespace {

using Bytes = std::vector<BYTE>;

using qv::test::WaitUntil;

// Sink that only records. Send always reports success, so relay traffic is never refused by the
// session side.
class FakeSink : public IMediaStreamSink {
public:
    BOOL Send(const BYTE* pData, int nLength) override
    {
        std::lock_guard<std::mutex> guard(m_lock);
        sent.emplace_back(pData, pData + nLength);
        return TRUE;
    }
    void OnLinkResult(BOOL bUdp) override
    {
        std::lock_guard<std::mutex> guard(m_lock);
        results.push_back(bUdp);
    }
    void OnVideoPacket(const BYTE* p, int n) override { Add(video, p, n); }
    void OnAudioPacket(const BYTE* p, int n) override { Add(audio, p, n); }
    void OnAudioReport(const BYTE* p, int n) override { Add(reports, p, n); }

    std::vector<BOOL> Results()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return results;
    }
    std::vector<Bytes> Sent()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return sent;
    }
    // Only the size is read under the lock. Tests index the lists directly once a count has been
    // reached.
    int Count(std::vector<Bytes>& list)
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return static_cast<int>(list.size());
    }
    // Counts the sent session messages equal to the relay request for bRelay; each match adds 1
    // through the bool-to-int conversion.
    int RelayRequests(BYTE bRelay)
    {
        int n = 0;
        for (const auto& m : Sent())
            n += m == CMdMessage::TcpRelay(bRelay);
        return n;
    }

    std::vector<Bytes> video, audio, reports;

private:
    void Add(std::vector<Bytes>& list, const BYTE* p, int n)
    {
        std::lock_guard<std::mutex> guard(m_lock);
        list.emplace_back(p, p + n);
    }
    std::mutex m_lock;
    std::vector<Bytes> sent;
    std::vector<BOOL> results;
};

// A datagram socket on loopback standing in for one port of the stream server.
class UdpPeer {
public:
    // Port 0 lets the system pick a free port, which getsockname then reads back into m_port.
    explicit UdpPeer(const char* address = "127.0.0.1", WORD port = 0)
    {
        m_fd = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(port);
        inet_pton(AF_INET, address, &addr.sin_addr);
        bind(m_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        socklen_t len = sizeof addr;
        getsockname(m_fd, reinterpret_cast<sockaddr*>(&addr), &len);
        m_port = ntohs(addr.sin_port);
    }
    ~UdpPeer() { close(m_fd); }
    WORD Port() const { return m_port; }
    // Next datagram within ms; empty when none. Remembers its source.
    Bytes Recv(int ms = 2000)
    {
        pollfd p{m_fd, POLLIN, 0};
        // Covers both a timeout (0) and a poll error (negative), so callers see an empty result
        // either way.
        if (poll(&p, 1, ms) <= 0)
            return {};
        BYTE buffer[4096];
        socklen_t len = sizeof m_from;
        // m_from keeps this sender, so Reply and AnswerProbe answer whoever spoke last.
        ssize_t n = recvfrom(m_fd, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&m_from), &len);
        return n > 0 ? Bytes(buffer, buffer + n) : Bytes{};
    }
    void Reply(const Bytes& data)
    {
        sendto(m_fd, data.data(), data.size(), 0, reinterpret_cast<sockaddr*>(&m_from), sizeof m_from);
    }
    void SendTo(const char* address, WORD port, const Bytes& data)
    {
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(port);
        inet_pton(AF_INET, address, &to.sin_addr);
        sendto(m_fd, data.data(), data.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    }
    // Answers the next probe as the server does.
    bool AnswerProbe()
    {
        Bytes probe = Recv();
        // A probe is three bytes with type 1 first, such as {1, 0x04, 0x01} in the keep-alive
        // test. Echoing it unchanged is the answer the link waits for.
        if (probe.size() != 3 || probe[0] != 1)
            return false;
        Reply(probe);
        return true;
    }

private:
    int m_fd = -1;
    WORD m_port = 0;
    sockaddr_in m_from{};
};

class StreamControlTest : public ::testing::Test {
protected:
    // The base port is 20000 + pid % 20000, so it falls in 20000..39999. For example, pid 45123
    // gives 25123, which keeps concurrent test processes apart. Short probe rounds (20 ms) and
    // relay waits (50 ms) keep real time small.
    StreamControlTest() : m_clock(1000000)
    {
        m_options.pClock = &m_clock;
        m_options.wBasePort = 20000 + static_cast<WORD>(getpid() % 20000);
        m_options.strBindAddress = "127.0.0.1";
        m_options.nProbeRoundMs = 20;
        m_options.nRelayWaitMs = 50;
        m_link.SetOptions(m_options);
        m_link.SetSink(&m_sink);
    }
    // Stops the link's threads inside the destructor body, before any member (the clock and sink
    // they use) is destroyed.
    ~StreamControlTest() override { m_link.DeconnectStreamServer(); }

    void Connect(std::vector<WORD> ports)
    {
        // The link reads the port list up to a terminating 0.
        ports.push_back(0);
        m_link.ConnectStreamServer(0x104, "127.0.0.1", ports.data());
    }
    void LinkWith(UdpPeer& peer)
    {
        Connect({peer.Port()});
        ASSERT_TRUE(peer.AnswerProbe());
        ASSERT_TRUE(WaitUntil([&] { return m_sink.Results().size() == 1; }));
        ASSERT_EQ(m_sink.Results()[0], TRUE);
    }

    qv::ManualClock m_clock;
    ST_STREAM_OPTIONS m_options;
    FakeSink m_sink;
    CStreamControl m_link;
};

TEST_F(StreamControlTest, LinksOnThePortThatAnswersAndSendsThere)
{
    UdpPeer silent, answering;
    Connect({silent.Port(), answering.Port()});
    // The first datagram on the silent port shows that it was probed even though it never answers.
    ASSERT_FALSE(silent.Recv().empty());  // every listed port is probed
    ASSERT_TRUE(answering.AnswerProbe());
    ASSERT_TRUE(WaitUntil([&] { return !m_sink.Results().empty(); }));
    EXPECT_EQ(m_sink.Results(), std::vector<BOOL>{TRUE});
    EXPECT_EQ(m_link.CurrentPort(), answering.Port());
    EXPECT_EQ(m_link.RelayFlag(), 0);
    EXPECT_TRUE(m_sink.Sent().empty());  // no relay request in UDP mode

    const Bytes packet = {3, 0x04, 0x01, 0x06, 0, 0, 0xAB};
    // Probes of later rounds may still be in flight; the video packet follows them.
    ASSERT_TRUE(m_link.SendData(packet.data(), static_cast<int>(packet.size())));
    Bytes got;
    // Skips three-byte datagrams, the probes, until the video packet arrives. A timeout gives an
    // empty result, which ends the loop and fails the check.
    while ((got = answering.Recv()).size() == 3) {
    }
    EXPECT_EQ(got, packet);
}

TEST_F(StreamControlTest, SilentUdpForFiveSecondsFallsBackToRelayOnce)
{
    UdpPeer silent;
    Connect({silent.Port()});
    ASSERT_FALSE(silent.Recv().empty());
    ASSERT_TRUE(WaitUntil([&] { return m_link.IsProbing(); }));
    // Exactly 5000 ms of silence is not enough. The 50 ms of real time lets a few 20 ms probe
    // rounds see the clock, and only the next millisecond triggers the fallback.
    m_clock.Advance(5000);
    qv::SleepMs(50);
    EXPECT_TRUE(m_sink.Results().empty());
    m_clock.Advance(1);
    ASSERT_TRUE(WaitUntil([&] { return !m_sink.Results().empty(); }));
    // Gives a second fallback time to show up; only one FALSE and one relay request may exist.
    qv::SleepMs(100);
    EXPECT_EQ(m_sink.Results(), std::vector<BOOL>{FALSE});
    EXPECT_EQ(m_sink.RelayRequests(1), 1);
    EXPECT_EQ(m_link.RelayFlag(), 1);

    // Relay: the largest packet becomes a 1500-byte session message, a larger one is refused.
    Bytes packet(MD_MAX_RELAY_PAYLOAD, 0x55);
    packet[0] = 3;
    // A 1490-byte packet becomes a 1500-byte relay message, so the relay framing adds 10 bytes.
    // Sent()[0] is the relay request.
    ASSERT_TRUE(m_link.SendData(packet.data(), 1490));
    ASSERT_TRUE(WaitUntil([&] { return m_sink.Sent().size() == 2; }));
    EXPECT_EQ(m_sink.Sent()[1], CMdMessage::Relay(packet.data(), 1490));
    EXPECT_EQ(m_sink.Sent()[1].size(), 1500u);
    // Grows the buffer so that the 1491 bytes passed next are all readable.
    packet.push_back(0);
    EXPECT_FALSE(m_link.SendData(packet.data(), 1491));
}

// A session that hangs in its first relay send: the relay queue fills and then refuses.
TEST(StreamControlRelay, FullQueueRefusesThePacketWithoutBlocking)
{
    // Any Send whose first two bytes are 0x27, 0x12 blocks until release is set, so the link's
    // relay thread stays stuck inside the sink.
    struct HangingSink : FakeSink {
        BOOL Send(const BYTE* p, int n) override
        {
            if (n > 2 && p[0] == 0x27 && p[1] == 0x12)
                while (!release)
                    qv::SleepMs(1);
            return FakeSink::Send(p, n);
        }
        std::atomic<bool> release{false};
    } sink;
    CStreamControl link;
    ST_STREAM_OPTIONS options;
    options.strBindAddress = "127.0.0.1";
    options.wBasePort = 0;
    options.nPortTries = 1;
    link.SetOptions(options);
    link.SetSink(&sink);
    link.SetTcpRelay(TRUE);
    const WORD ports[] = {9, 0};
    link.ConnectStreamServer(0x104, "127.0.0.1", ports);
    const Bytes packet = {3, 0x04, 0x01, 0x06, 0, 0};
    int accepted = 0;
    // Each SendData must return while the sink hangs, or this loop would block. Only kRelayBuffers
    // of the 70 calls are accepted.
    for (int i = 0; i < 70; ++i)
        accepted += link.SendData(packet.data(), 6);
    EXPECT_EQ(accepted, CStreamControl::kRelayBuffers);
    sink.release = true;
    // After release, the sink must have received one message beyond the accepted packets.
    ASSERT_TRUE(WaitUntil([&] { return sink.Sent().size() == 1 + CStreamControl::kRelayBuffers; }));
    link.DeconnectStreamServer();
}

TEST_F(StreamControlTest, NoBindablePortFallsBackToRelayAndSaysSo)
{
    UdpPeer taken, server;
    // A base port that is already bound, with a single try, makes Bind fail. The link then reports
    // FALSE and requests relay without any probing.
    m_options.wBasePort = taken.Port();
    m_options.nPortTries = 1;
    m_link.SetOptions(m_options);
    Connect({server.Port()});
    ASSERT_TRUE(WaitUntil([&] { return !m_sink.Results().empty(); }));
    EXPECT_EQ(m_sink.Results(), std::vector<BOOL>{FALSE});
    EXPECT_EQ(m_sink.RelayRequests(1), 1);
    const Bytes packet = {4, 0x04, 0x01, 0x02, 0, 0, 9};
    ASSERT_TRUE(m_link.SendData(packet.data(), 7));
    ASSERT_TRUE(WaitUntil([&] { return m_sink.Sent().size() == 2; }));
    EXPECT_EQ(m_sink.Sent()[1], CMdMessage::Relay(packet.data(), 7));
}

TEST_F(StreamControlTest, LinkedDropsDatagramsFromAnyOtherAddressAndDispatchesByType)
{
    UdpPeer server, stranger, strangerOnOtherIp("127.0.0.2");
    LinkWith(server);
    const Bytes forged = {3, 0x08, 0x01, 0x06, 0, 0, 0xEE};
    stranger.SendTo("127.0.0.1", m_link.BoundPort(), forged);
    strangerOnOtherIp.SendTo("127.0.0.1", m_link.BoundPort(), forged);
    // Lets the strangers' datagrams arrive ahead of the server's. Any of them that got through
    // would show up as an extra video packet.
    qv::SleepMs(30);
    server.Reply({2, 0x08, 0x01});  // type 2 is ignored
    const Bytes video = {3, 0x08, 0x01, 0x06, 0, 0, 0x11};
    const Bytes audio = {4, 0x08, 0x01, 0x02, 0, 0};
    // 39 bytes of value 5, so its first byte makes it an audio report. It is sent last, and its
    // arrival marks the end of the server's datagrams.
    const Bytes report(39, 5);
    server.Reply(video);
    server.Reply(audio);
    server.Reply(report);
    ASSERT_TRUE(WaitUntil([&] { return m_sink.Count(m_sink.reports) == 1; }));
    // Gives any wrongly dispatched datagram time to land before the counts are checked.
    qv::SleepMs(50);
    ASSERT_EQ(m_sink.Count(m_sink.video), 1);
    EXPECT_EQ(m_sink.video[0], video);
    EXPECT_EQ(m_sink.Count(m_sink.audio), 1);
}

// The probe answer is taken by its port alone; from then on only its sender is heard,
// even the server's own address on the same port is not.
TEST_F(StreamControlTest, AnswerFromAnotherAddressLinksAndOnlyThatAddressIsHeard)
{
    UdpPeer server;
    // Same port as the server on another loopback address, so the probe answer matches by port but
    // not by address.
    UdpPeer elsewhere("127.0.0.2", server.Port());
    Connect({server.Port()});
    ASSERT_FALSE(server.Recv().empty());
    elsewhere.SendTo("127.0.0.1", m_link.BoundPort(), {1, 0x04, 0x01});
    ASSERT_TRUE(WaitUntil([&] { return !m_sink.Results().empty(); }));
    EXPECT_EQ(m_sink.Results(), std::vector<BOOL>{TRUE});
    EXPECT_EQ(m_link.CurrentPort(), server.Port());

    const Bytes fromServer = {3, 0x08, 0x01, 0x06, 0, 0, 1};
    const Bytes fromAnswer = {3, 0x08, 0x01, 0x06, 0, 0, 2};
    // The server's own address is now a stranger: only the fromAnswer datagram may reach
    // OnVideoPacket.
    server.SendTo("127.0.0.1", m_link.BoundPort(), fromServer);
    elsewhere.SendTo("127.0.0.1", m_link.BoundPort(), fromAnswer);
    ASSERT_TRUE(WaitUntil([&] { return m_sink.Count(m_sink.video) == 1; }));
    qv::SleepMs(50);
    EXPECT_EQ(m_sink.Count(m_sink.video), 1);
    EXPECT_EQ(m_sink.video[0], fromAnswer);
}

// The thread sleeps until the next check falls due on the clock; Wake stands for the
// time passing, since the test's clock only moves when told to.
TEST_F(StreamControlTest, KeepAliveAfterTwentySecondsAndReprobeAfterFifty)
{
    UdpPeer server;
    LinkWith(server);
    // Drains the probes still in flight from the probing phase, so the later Recv calls see only
    // keep-alives.
    while (!server.Recv(50).empty()) {
    }
    const DWORD linked = m_clock.TickMs();
    // LinkedWaitMs(now) is the time until the next check: 20000 at linking, 1 a millisecond before
    // it, 0 once it is due.
    EXPECT_EQ(m_link.LinkedWaitMs(linked), 20000);
    EXPECT_EQ(m_link.LinkedWaitMs(linked + 19999), 1);
    EXPECT_EQ(m_link.LinkedWaitMs(linked + 20000), 0);
    m_clock.Advance(19000);
    m_link.Wake();
    // At 19 s the wake finds nothing due, so no keep-alive is sent.
    EXPECT_TRUE(server.Recv(100).empty());
    m_clock.Advance(1000);
    m_link.Wake();
    EXPECT_EQ(server.Recv(), (Bytes{1, 0x04, 0x01}));
    // Sent at 20 s: the next one is due more than a second later.
    ASSERT_TRUE(WaitUntil([&] { return m_link.LinkedWaitMs(linked + 20000) == 1001; }));
    EXPECT_TRUE(server.Recv(100).empty());  // not again within the second
    m_clock.Advance(1001);
    m_link.Wake();
    EXPECT_EQ(server.Recv(), (Bytes{1, 0x04, 0x01}));
    // The second keep-alive went out at linked + 21001, so the next is due at 22002, which is 502
    // ms after linked + 21500.
    ASSERT_TRUE(WaitUntil([&] { return m_link.LinkedWaitMs(linked + 21500) == 502; }));
    // The clock now stands at linked + 51001, past 50 s without an answer, so the link probes
    // again and the echo relinks it on the same port.
    m_clock.Advance(30000);  // 51 s without an answer: probe again
    m_link.Wake();
    ASSERT_TRUE(server.AnswerProbe());
    qv::SleepMs(100);
    EXPECT_EQ(m_link.CurrentPort(), server.Port());
    EXPECT_EQ(m_sink.Results(), std::vector<BOOL>{TRUE});  // same mode: no second notice
}

// A linked link with nothing arriving and no check due does not wake: over a stretch
// of real time with the clock standing still the thread stays in its wait. Stopping
// then ends that wait at once, long before the keep-alive would.
TEST_F(StreamControlTest, IdleLinkSleepsUntilStopped)
{
    UdpPeer server;
    LinkWith(server);
    server.Reply({3, 0x08, 0x01, 0x06, 0, 0, 1});
    ASSERT_TRUE(WaitUntil([&] { return m_sink.Count(m_sink.video) == 1; }));
    // LinkedWakeUps counts the linked loop's wakes. Once the video packet has been handled the
    // count must stay still for 200 ms, with the clock frozen and the next check 20000 ms off.
    ASSERT_TRUE(WaitUntil([&] { return m_link.LinkedWakeUps() > 0; }));
    const unsigned woken = m_link.LinkedWakeUps();
    qv::SleepMs(200);
    EXPECT_EQ(m_link.LinkedWakeUps(), woken);
    EXPECT_EQ(m_link.LinkedWaitMs(m_clock.TickMs()), 20000);

    // Stops on another thread, so a stop that stays stuck shows up as a timeout in the check
    // rather than as the test hanging on this line.
    auto stopped = std::async(std::launch::async, [&] { m_link.DeconnectStreamServer(); });
    EXPECT_EQ(stopped.wait_for(std::chrono::seconds(10)), std::future_status::ready);
}

// Everything the server sends arrives, bytes and order intact, also a burst of several
// receive batches; datagrams from any other sender in between are dropped.
TEST_F(StreamControlTest, BurstFromTheServerArrivesWholeAndInOrder)
{
    UdpPeer server, stranger, strangerOnOtherIp("127.0.0.2");
    LinkWith(server);
    // 105 datagrams, five full receive batches of 21.
    const int count = 5 * CUdpSocket::kMaxPerReceive;
    std::vector<Bytes> sent;
    for (int i = 0; i < count; ++i) {
        // Sizes vary as 7 + i * 13 % 1200. For example, i = 100 gives 7 + 100 = 107 bytes. Byte 1
        // carries i, so the order can be checked one by one.
        Bytes packet(7 + static_cast<std::size_t>(i * 13 % 1200), static_cast<BYTE>(i));
        packet[0] = 3;
        packet[1] = static_cast<BYTE>(i);
        sent.push_back(packet);
        server.Reply(packet);
        if (i % 10 == 0) {
            // Every tenth datagram is followed by one from each stranger, mixed into the same
            // batches.
            stranger.SendTo("127.0.0.1", m_link.BoundPort(), {3, 0xEE, 0, 6, 0, 0, 0xEE});
            strangerOnOtherIp.SendTo("127.0.0.1", m_link.BoundPort(), {3, 0xEF, 0, 6, 0, 0, 0xEF});
        }
    }
    // The last word from the server marks the end.
    server.Reply({5, 0x08, 0x01});
    ASSERT_TRUE(WaitUntil([&] { return m_sink.Count(m_sink.reports) == 1; }));
    ASSERT_EQ(m_sink.Count(m_sink.video), count);
    for (std::size_t i = 0; i < sent.size(); ++i)
        EXPECT_EQ(m_sink.video[i], sent[i]) << i;
}

// A datagram too large for the receive buffer is dropped whole; the ones around it pass.
TEST(UdpSocket, OversizedDatagramIsDroppedAndTheRestOfTheBatchKept)
{
    CUdpSocket udp;
    const WORD port = udp.Bind(0, 1, "127.0.0.1");
    ASSERT_NE(port, 0);
    UdpPeer peer;
    peer.SendTo("127.0.0.1", port, Bytes(10, 1));
    // One byte over kRecvBuffer is dropped. The 4096-byte datagram after it, exactly the buffer
    // size, must still arrive whole.
    peer.SendTo("127.0.0.1", port, Bytes(CUdpSocket::kRecvBuffer + 1, 2));
    peer.SendTo("127.0.0.1", port, Bytes(CUdpSocket::kRecvBuffer, 3));
    std::vector<Bytes> got;
    // Keeps receiving until both expected datagrams are in. A five-second wait without readability
    // ends the loop and fails the size check.
    while (got.size() < 2 && (udp.Wait(-1, 5000) & CUdpSocket::kReadable)) {
        udp.Receive();
        while (ST_UDP_PACKET* p = udp.GetPacket()) {
            got.emplace_back(p->Data(), p->Data() + p->nLength);
            EXPECT_EQ(p->wPort, peer.Port());
            EXPECT_EQ(p->dwAddr, 0x7F000001u);
            udp.FreePacket(p);
        }
    }
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0], Bytes(10, 1));
    EXPECT_EQ(got[1], Bytes(CUdpSocket::kRecvBuffer, 3));
}

TEST_F(StreamControlTest, RelayOffProbesAgainAndReportsTheNewResult)
{
    UdpPeer server;
    LinkWith(server);
    m_link.SetTcpRelay(TRUE);
    // Switching relay on reports FALSE and sends the relay request before SetTcpRelay returns,
    // since these checks do not wait.
    EXPECT_EQ(m_sink.Results(), (std::vector<BOOL>{TRUE, FALSE}));
    EXPECT_EQ(m_sink.RelayRequests(1), 1);
    // Switching relay off sends the request with flag 0 and starts probing again. The next echo
    // reports TRUE as a third result.
    m_link.SetTcpRelay(FALSE);
    EXPECT_EQ(m_sink.RelayRequests(0), 1);
    ASSERT_TRUE(server.AnswerProbe());
    ASSERT_TRUE(WaitUntil([&] { return m_sink.Results().size() == 3; }));
    EXPECT_EQ(m_sink.Results()[2], TRUE);
}

// Without a limit the relay thread sleeps until a packet comes; a mode change or stopping
// still ends its wait at once.
TEST_F(StreamControlTest, RelayWithoutWaitLimitWakesForModeChangeAndStop)
{
    // -1 removes the relay thread's wait limit.
    m_options.nRelayWaitMs = -1;
    m_link.SetOptions(m_options);
    UdpPeer server;
    LinkWith(server);
    m_link.SetTcpRelay(TRUE);
    const Bytes packet = {4, 0x04, 0x01, 0x02, 0, 0, 9};
    ASSERT_TRUE(m_link.SendData(packet.data(), 7));
    ASSERT_TRUE(WaitUntil([&] { return m_sink.Sent().size() == 2; }));
    m_link.SetTcpRelay(FALSE);
    ASSERT_TRUE(server.AnswerProbe());
    ASSERT_TRUE(WaitUntil([&] { return m_sink.Results().size() == 3; }));
    EXPECT_EQ(m_sink.Results()[2], TRUE);

    m_link.SetTcpRelay(TRUE);
    auto stopped = std::async(std::launch::async, [&] { m_link.DeconnectStreamServer(); });
    EXPECT_EQ(stopped.wait_for(std::chrono::seconds(10)), std::future_status::ready);
}

TEST(UdpSocket, BindTakesTheNextFreePort)
{
    UdpPeer taken;
    CUdpSocket udp;
    // The taken port is skipped. The result lies in the 100-port window above it.
    WORD port = udp.Bind(taken.Port(), 100, "127.0.0.1");
    EXPECT_GT(port, taken.Port());
    EXPECT_LT(port, taken.Port() + 100);
    CUdpSocket none;
    // A single try on a taken port binds nothing and returns 0.
    EXPECT_EQ(none.Bind(taken.Port(), 1, "127.0.0.1"), 0);
}

}  // namespace
