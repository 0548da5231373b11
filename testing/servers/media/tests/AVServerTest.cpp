/*
 * Drives CAVServer through real loopback sockets. RawClient speaks the framed session records by
 * hand through the qtcpc calls, and UdpPeer sends and receives datagrams from a chosen loopback
 * address. Each test gets a fresh server on free ports in SetUp and stops it in TearDown. The
 * tests log members in, subscribe, push media by relay or UDP, and check answers, silence and the
 * server's own counters and event log. Some use the servertest helpers to capture stderr, squeeze
 * descriptors and poll until a condition holds.
 */
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <random>
#include <thread>

#include "media/session/MdMessage.h"
#include "platform/Clock.h"
#include "platform/qtcpc/FramedConnection.h"
#include "platform/qtcpc/qtcpc.h"
#include "testing/servers/common/tests/ServerTestSupport.h"
#include "testing/servers/media/AVServer.h"

namespace {

using Bytes = std::vector<BYTE>;

// A bare session client speaking the records by hand.
class RawClient {
public:
    explicit RawClient(WORD port)
    {
        m_handle = qtcpc_CreateSocket();
        // Connect returning nonzero counts as connected, and tests assert Connected before
        // sending.
        m_connected = qtcpc_Connect(m_handle, "127.0.0.1", port) != 0;
    }
    ~RawClient() { qtcpc_CloseSocket(&m_handle); }
    bool Connected() const { return m_connected; }
    void Send(const Bytes& message) { qtcpc_Send(m_handle, message.data(), static_cast<int>(message.size())); }
    // Next message whose id is wCmdID, skipping others; empty after limitMs.
    Bytes Expect(WORD wCmdID, int limitMs = 2000)
    {
        // Reads in 100 ms slices so that messages with another id, and any under 10 bytes, are
        // skipped while the deadline is rechecked; the default 2000 ms allows about 20 slices.
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
        while (std::chrono::steady_clock::now() < deadline) {
            Bytes message = Next(100);
            if (message.size() >= 10 && IdOf(message) == wCmdID)
                return message;
        }
        return {};
    }
    // Next message; empty after limitMs or when the session ended.
    Bytes Next(int limitMs)
    {
        Bytes buffer(MD_RECV_BUFFER);
        // A result of 0 or below, meaning a timeout or an ended session, gives an empty vector.
        int n = qtcpc_RecvTimeoutEx(m_handle, buffer.data(), MD_RECV_BUFFER, 0, limitMs);
        return n > 0 ? Bytes(buffer.begin(), buffer.begin() + n) : Bytes{};
    }
    // The id is the first two bytes read little-endian, so bytes 0x12, 0x34 give 0x3412.
    static WORD IdOf(const Bytes& message) { return message.size() < 2 ? 0 : WORD(message[0] | (message[1] << 8)); }
    // true when no message arrives within ms.
    bool Quiet(int ms)
    {
        Bytes buffer(MD_RECV_BUFFER);
        // Only a return of exactly 0 counts as quiet; a message or any other result does not.
        return qtcpc_RecvTimeoutEx(m_handle, buffer.data(), MD_RECV_BUFFER, 0, ms) == 0;
    }

private:
    std::uint32_t m_handle = 0;
    bool m_connected = false;
};

class AVServerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        qtcpc_Startup();
        ASSERT_TRUE(m_server.Start({}));
    }
    void TearDown() override
    {
        // Teardown runs in the reverse order of SetUp: the server stops before qtcpc is cleaned
        // up.
        m_server.Stop();
        qtcpc_Cleanup();
    }
    ST_MD_MESSAGE Login(RawClient& client, WORD id)
    {
        client.Send(CMdMessage::ConnectMagic());
        client.Send(CMdMessage::Login(id, 1234));
        Bytes answer = client.Expect(RESPONSE_MD_LOGIN);
        ST_MD_MESSAGE msg;
        // EXPECT rather than ASSERT, because an ASSERT cannot be used in a function that returns a
        // value; a failed read still returns msg.
        EXPECT_EQ(CMdMessage::Read(answer.data(), static_cast<int>(answer.size()), msg), MdRead::Ok);
        return msg;
    }
    CAVServer m_server;
};

TEST_F(AVServerTest, LoginAnswersWithTheUdpPortsAndKeepAliveIsAnswered)
{
    RawClient client(m_server.Port());
    ASSERT_TRUE(client.Connected());
    ST_MD_MESSAGE msg = Login(client, 0x104);
    EXPECT_EQ(msg.wResult, 0);
    // Two ports, because the default options open two UDP sockets.
    ASSERT_EQ(msg.nPorts, 2);
    EXPECT_EQ(msg.wPorts[0], m_server.UdpPorts()[0]);
    EXPECT_EQ(msg.wPorts[1], m_server.UdpPorts()[1]);

    client.Send(CMdMessage::Active());
    EXPECT_EQ(client.Expect(RESPONSE_MD_ACTIVE).size(), 10u);
    // Once this returns, the next keep-alive goes unanswered, which Quiet checks over 200 ms.
    m_server.SetAnswerActive(false);
    client.Send(CMdMessage::Active());
    EXPECT_TRUE(client.Quiet(200));
}

TEST_F(AVServerTest, SubscriptionsDriveTheSenderAndRelayCarriesPackets)
{
    RawClient sender(m_server.Port()), receiver(m_server.Port());
    Login(sender, 0x104);
    Login(receiver, 0x108);

    // TcpRelay(1) marks the receiver as relayed, so media for it arrives inside the session as
    // NOTIFY_MD_UDP_DATA.
    receiver.Send(CMdMessage::TcpRelay(1));
    receiver.Send(CMdMessage::StartRecvVideo(0x104, 77));
    Bytes confirm = receiver.Expect(RESPONSE_MD_START_RECV_VIDEO);
    ASSERT_EQ(confirm.size(), 12u);
    // Byte 6 of the 12-byte confirmation is 0 while confirmations are on and nonzero after
    // SetConfirmRecv(false), as the end of this test shows.
    EXPECT_EQ(confirm[6], 0);
    EXPECT_EQ(sender.Expect(RESPONSE_MD_START_SEND_VIDEO).size(), 12u);

    // After the leading 3, bytes 1-2 are the media id 0x0104 little-endian, matching the sender's
    // login; that check is what the forged packet below fails.
    const BYTE packet[8] = {3, 0x04, 0x01, 0x06, 1, 0, 0xAA, 0xBB};
    sender.Send(CMdMessage::Relay(packet, sizeof packet));
    // The receiver gets exactly the record the sender relayed.
    EXPECT_EQ(receiver.Expect(NOTIFY_MD_UDP_DATA), CMdMessage::Relay(packet, sizeof packet));

    // Another member's media id is not forwarded.
    const BYTE forged[8] = {3, 0x0C, 0x01, 0x06, 1, 0, 0xAA, 0xBB};
    sender.Send(CMdMessage::Relay(forged, sizeof forged));
    EXPECT_TRUE(receiver.Quiet(200));

    receiver.Send(CMdMessage::PauseRecvVideo(0x104, 1));
    // No reply is expected to a pause, and from then on the sender's packets are not forwarded to
    // the paused receiver.
    EXPECT_TRUE(receiver.Quiet(100));
    sender.Send(CMdMessage::Relay(packet, sizeof packet));
    EXPECT_TRUE(receiver.Quiet(200));

    receiver.Send(CMdMessage::ChangeVideoSize(0x104, 180, 1));
    // The size change reaches the sender as a notification carrying the same id, size and flag.
    EXPECT_EQ(sender.Expect(NOTIFY_MD_CHANGE_VIDEO_SIZE), CMdMessage::ChangeVideoSizeNotify(0x104, 180, 1));

    receiver.Send(CMdMessage::StopRecvVideo(0x104));
    // Ending the only video subscription tells the sender to stop sending video.
    EXPECT_EQ(sender.Expect(RESPONSE_MD_STOP_SEND_VIDEO).size(), 10u);

    receiver.Send(CMdMessage::StartRecvAudio(0x104, 5));
    // Audio follows the same pattern, but the sender's start message is 10 bytes where video's is
    // 12.
    EXPECT_EQ(receiver.Expect(RESPONSE_MD_START_RECV_AUDIO).size(), 12u);
    EXPECT_EQ(sender.Expect(RESPONSE_MD_START_SEND_AUDIO).size(), 10u);
    receiver.Send(CMdMessage::StopRecvAudio(0x104));
    EXPECT_EQ(sender.Expect(RESPONSE_MD_STOP_SEND_AUDIO).size(), 10u);

    m_server.SetConfirmRecv(false);
    receiver.Send(CMdMessage::StartRecvVideo(0x104, 77));
    confirm = receiver.Expect(RESPONSE_MD_START_RECV_VIDEO);
    ASSERT_EQ(confirm.size(), 12u);
    EXPECT_NE(confirm[6], 0);
}

TEST_F(AVServerTest, UdpProbeIsAnsweredUnlessSilenced)
{
    RawClient client(m_server.Port());
    Login(client, 0x104);
    int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(m_server.UdpPorts()[1]);
    inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
    // Type 1 with media id 0x0104 is a keep-alive probe; the server echoes its 3 bytes.
    const BYTE probe[3] = {1, 0x04, 0x01};
    auto answered = [&] {
        sendto(fd, probe, 3, 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 500) <= 0)
            return false;
        BYTE answer[16];
        sockaddr_in from{};
        socklen_t len = sizeof from;
        ssize_t n = recvfrom(fd, answer, sizeof answer, 0, reinterpret_cast<sockaddr*>(&from), &len);
        // The source port must be the socket that was probed, UdpPorts()[1], not just any server
        // socket.
        return n == 3 && answer[0] == 1 && ntohs(from.sin_port) == m_server.UdpPorts()[1];
    };
    EXPECT_TRUE(answered());
    m_server.SetUdpSilent(true);
    // Silenced, no answer comes within the 500 ms poll.
    EXPECT_FALSE(answered());
    close(fd);
}

// Garbage from a client is dropped; the server keeps serving that client and others.
TEST_F(AVServerTest, MalformedClientMessagesAreDropped)
{
    RawClient fuzzer(m_server.Port()), other(m_server.Port());
    Login(fuzzer, 0x104);
    // Seed 3 makes the 3000 mutations repeatable. Each round either cuts a seed message to 1..size
    // bytes or replaces it with 1..64 random bytes.
    std::mt19937 rng(3);
    const std::vector<Bytes> seeds = {CMdMessage::Login(1, 2), CMdMessage::StartRecvVideo(0x108, 1),
                                      CMdMessage::PauseRecvVideo(0x108, 1), CMdMessage::Relay("\x03\x04\x01\x02", 4),
                                      CMdMessage::TcpRelay(1)};
    for (int i = 0; i < 3000; ++i) {
        Bytes m = seeds[rng() % seeds.size()];
        if (rng() % 2) {
            m.resize(1 + rng() % m.size());
        } else {
            m.resize(1 + rng() % 64);
            for (auto& b : m)
                b = static_cast<BYTE>(rng());
        }
        if (m.size() >= 2 && m[0] == 0x01 && m[1] == 0x11)
            continue;  // no second login
        fuzzer.Send(m);
    }
    fuzzer.Send(CMdMessage::Active());
    // After the garbage, the same session still answers a keep-alive and a second client can still
    // log in.
    EXPECT_EQ(fuzzer.Expect(RESPONSE_MD_ACTIVE).size(), 10u);
    EXPECT_EQ(Login(other, 0x108).wResult, 0);
}

// A UDP socket on a loopback address; receives with a limit.
class UdpPeer {
public:
    explicit UdpPeer(const char* address)
    {
        m_fd = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        inet_pton(AF_INET, address, &addr.sin_addr);
        bind(m_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    }
    ~UdpPeer() { close(m_fd); }
    void SendTo(WORD port, const Bytes& data)
    {
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(port);
        inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
        sendto(m_fd, data.data(), data.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    }
    // The next datagram that is not a keep-alive answer; empty after ms.
    Bytes Receive(int ms)
    {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        for (;;) {
            auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            // The remaining time is recomputed on each pass, so skipped keep-alive answers cannot
            // stretch the wait beyond ms.
            if (left.count() <= 0)
                return {};
            Bytes datagram = ReceiveAny(static_cast<int>(left.count()));
            if (datagram.empty() || datagram[0] != 1)
                return datagram;
        }
    }
    // The next datagram; empty after ms.
    Bytes ReceiveAny(int ms)
    {
        pollfd p{m_fd, POLLIN, 0};
        if (poll(&p, 1, ms) <= 0)
            return {};
        Bytes buffer(4096);
        ssize_t n = recv(m_fd, buffer.data(), buffer.size(), 0);
        return n > 0 ? Bytes(buffer.begin(), buffer.begin() + n) : Bytes{};
    }

private:
    int m_fd = -1;
};

TEST_F(AVServerTest, KeepAliveFromAnotherHostCannotTakeOverAMembersMedia)
{
    RawClient receiver(m_server.Port()), sender(m_server.Port());
    Login(receiver, 0x104);
    Login(sender, 0x108);
    UdpPeer mine("127.0.0.1"), stranger("127.0.0.2");
    const WORD port = m_server.UdpPorts()[0];
    mine.SendTo(port, {1, 0x04, 0x01});
    receiver.Send(CMdMessage::StartRecvVideo(0x108, 1));
    ASSERT_FALSE(receiver.Expect(RESPONSE_MD_START_RECV_VIDEO).empty());
    ASSERT_FALSE(sender.Expect(RESPONSE_MD_START_SEND_VIDEO).empty());
    stranger.SendTo(port, {1, 0x04, 0x01});  // names the receiver's media id
    qv::SleepMs(50);

    const BYTE packet[8] = {3, 0x08, 0x01, 0x06, 1, 0, 0xAA, 0xBB};
    sender.Send(CMdMessage::Relay(packet, sizeof packet));
    // The packet from 0x0108 still reaches the first address and nothing reaches the stranger.
    EXPECT_EQ(mine.Receive(2000), Bytes(packet, packet + sizeof packet));
    EXPECT_TRUE(stranger.Receive(200).empty());
}

TEST_F(AVServerTest, EndedSessionsAreReaped)
{
    for (int i = 0; i < 20; ++i) {
        RawClient client(m_server.Port());
        ASSERT_TRUE(client.Connected());
        // A login without ConnectMagic is answered too. Each client closes at the end of its loop
        // pass, ending its session.
        client.Send(CMdMessage::Login(static_cast<WORD>(100 + i), 0));
        ASSERT_FALSE(client.Expect(RESPONSE_MD_LOGIN).empty());
    }
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // Waits up to 5 s for all 20 members to be dropped.
    while (m_server.Members() > 0 && std::chrono::steady_clock::now() < deadline)
        qv::SleepMs(5);
    ASSERT_EQ(m_server.Members(), 0);
    qv::SleepMs(50);  // the ended threads return from their last lines
    // The next accept joins every session that has ended.
    RawClient last(m_server.Port());
    ASSERT_TRUE(last.Connected());
    last.Send(CMdMessage::Login(99, 0));
    ASSERT_FALSE(last.Expect(RESPONSE_MD_LOGIN).empty());
    // Only the last session's thread remains, since accepting it joined all 20 ended ones.
    EXPECT_EQ(m_server.SessionThreads(), 1);
}

// Each garbage connection ends its session and closes its descriptor; the server goes
// on serving.
TEST_F(AVServerTest, GarbageConnectionsLeaveNoDescriptorsBehind)
{
    // The descriptor count from before the garbage connections is passed in for ConnectWithGarbage
    // to compare against.
    const int descriptorsBefore = servertest::OpenDescriptors();
    EXPECT_TRUE(servertest::ConnectWithGarbage(m_server.Port(), 1000, descriptorsBefore));
    RawClient client(m_server.Port());
    ASSERT_TRUE(client.Connected());
    EXPECT_EQ(Login(client, 0x104).wResult, 0);
    // Accepting it joined the threads of every ended session.
    EXPECT_EQ(m_server.SessionThreads(), 1);
}

// A relay member that stops reading fills its own queue and is dropped; meanwhile media
// keeps flowing to the others, by relay and UDP, from a sender on either, and their
// keep-alives on the session and on UDP are answered.
TEST_F(AVServerTest, AMemberThatStopsReadingIsDroppedAndHoldsUpNoOne)
{
    constexpr int kLimitMs = 20000;
    const WORD udpPort = m_server.UdpPorts()[0];
    RawClient sender(m_server.Port()), relayed(m_server.Port()), listener(m_server.Port());
    Login(sender, 0x104);
    Login(relayed, 0x108);
    Login(listener, 0x10C);
    UdpPeer senderUdp("127.0.0.1"), listenerUdp("127.0.0.1");
    // The probes carry ids 0x0104 and 0x010C. Each must come back unchanged before media starts,
    // which registers both UDP addresses.
    const Bytes senderProbe = {1, 0x04, 0x01}, listenerProbe = {1, 0x0C, 0x01};
    senderUdp.SendTo(udpPort, senderProbe);
    ASSERT_EQ(senderUdp.ReceiveAny(kLimitMs), senderProbe);
    listenerUdp.SendTo(udpPort, listenerProbe);
    ASSERT_EQ(listenerUdp.ReceiveAny(kLimitMs), listenerProbe);
    relayed.Send(CMdMessage::TcpRelay(1));
    relayed.Send(CMdMessage::StartRecvVideo(0x104, 1));
    ASSERT_FALSE(relayed.Expect(RESPONSE_MD_START_RECV_VIDEO, kLimitMs).empty());
    listener.Send(CMdMessage::StartRecvVideo(0x104, 1));
    ASSERT_FALSE(listener.Expect(RESPONSE_MD_START_RECV_VIDEO, kLimitMs).empty());

    // Member 0x110 logs in, turns on relay and subscribes to 0x104 through its own connection. The
    // Eventually waits until the server has recorded that subscription, so the flood below is
    // queued for it.
    const int fd = servertest::ConnectRaw(m_server.Port(), 4096);
    ASSERT_GE(fd, 0);
    qtcpc::FramedConnection stalled(fd);
    for (const Bytes& message : {CMdMessage::ConnectMagic(), CMdMessage::Login(0x110, 0), CMdMessage::TcpRelay(1),
                                 CMdMessage::StartRecvVideo(0x104, 1)})
        ASSERT_GT(stalled.Send(message.data(), static_cast<int>(message.size())), 0);
    // and it never reads again
    ASSERT_TRUE(servertest::Eventually([&] { return m_server.CountEvents(REQUEST_MD_START_RECV_VIDEO, 0x110) == 1; }));

    servertest::StderrCapture log;
    // Full-size relay payload from media id 0x0104. The round number written at offset 3 makes
    // each round's packet distinct, so a stale or reordered packet fails the equality checks.
    Bytes packet(MD_MAX_RELAY_PAYLOAD, 0x5A);
    packet[0] = 3;
    packet[1] = 0x04;
    packet[2] = 0x01;
    constexpr int kMaxRounds = 60000;  // ~90 MB: far beyond any socket buffers and the queue
    int round = 0;
    // The loop runs until the stalled member is dropped, lowering Members from 4, or until
    // kMaxRounds is reached.
    for (; round < kMaxRounds && m_server.Members() == 4; ++round) {
        std::memcpy(packet.data() + 3, &round, sizeof round);
        // Odd rounds send over UDP and even rounds by relay, so media enters the server both ways.
        if (round % 2)
            senderUdp.SendTo(udpPort, packet);
        else
            sender.Send(CMdMessage::Relay(packet.data(), static_cast<int>(packet.size())));
        // Each round also sends a keep-alive on the session and one on UDP, and waits for both the
        // media and the answer on each side. Any stall in serving relayed or listenerUdp therefore
        // fails within kLimitMs.
        relayed.Send(CMdMessage::Active());
        listenerUdp.SendTo(udpPort, listenerProbe);

        bool media = false, answered = false;
        while (!media || !answered) {
            Bytes message = relayed.Next(kLimitMs);
            ASSERT_FALSE(message.empty()) << "the relayed member heard nothing in round " << round;
            if (RawClient::IdOf(message) == NOTIFY_MD_UDP_DATA) {
                ASSERT_EQ(message, CMdMessage::Relay(packet.data(), static_cast<int>(packet.size()))) << round;
                media = true;
            } else if (RawClient::IdOf(message) == RESPONSE_MD_ACTIVE) {
                answered = true;
            }
        }
        media = answered = false;
        while (!media || !answered) {
            Bytes datagram = listenerUdp.ReceiveAny(kLimitMs);
            ASSERT_FALSE(datagram.empty()) << "the listener heard nothing in round " << round;
            if (datagram == listenerProbe)
                answered = true;
            else if (datagram == packet)
                media = true;
        }
    }
    ASSERT_TRUE(servertest::Eventually([&] { return m_server.Members() == 3; })) << round << " rounds";
    // Member 272 is 0x110 in decimal. Exactly one member is reported as having stopped reading,
    // and it is no longer relayed.
    EXPECT_TRUE(servertest::Eventually([&] { return log.Count("member 272 stopped reading") > 0; }));
    EXPECT_EQ(log.Count("stopped reading"), 1);
    EXPECT_FALSE(m_server.IsRelayed(0x110));
}

// Out of descriptors, the accept loop rests instead of spinning; the members it has stay
// served, and the connection that waited is taken once a descriptor is free.
TEST_F(AVServerTest, OutOfDescriptorsTheServerWaitsAndRecovers)
{
    RawClient member(m_server.Port());
    Login(member, 0x104);
    servertest::StderrCapture log;
    {
        // Per the test's own comments, waiting's connect takes the last free descriptor, so the
        // server's accept fails until Release(1) frees one.
        servertest::DescriptorSqueeze squeeze(1);
        RawClient waiting(m_server.Port());  // takes the last descriptor: the server's accept fails
        ASSERT_TRUE(waiting.Connected());
        waiting.Send(CMdMessage::ConnectMagic());
        waiting.Send(CMdMessage::Login(0x108, 0));
        ASSERT_TRUE(servertest::Eventually([&] { return log.Count("out of descriptors") > 0; }));
        // While the server cannot take it, those it has are served.
        member.Send(CMdMessage::Active());
        // The member already served is answered while the accept is failing.
        EXPECT_EQ(member.Expect(RESPONSE_MD_ACTIVE, 20000).size(), 10u);

        squeeze.Release(1);
        EXPECT_FALSE(waiting.Expect(RESPONSE_MD_LOGIN, 20000).empty());
        squeeze.End();  // before the waiting member's session ends
    }
    EXPECT_TRUE(servertest::Eventually([&] { return log.Count("accepting connections again") > 0; }));
    // Each message is logged once for the whole outage, not once per failed accept.
    EXPECT_EQ(log.Count("out of descriptors"), 1);
    EXPECT_EQ(log.Count("accepting connections again"), 1);
}

}  // namespace
