#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <thread>

#include "media/session/MdMessage.h"
#include "platform/qtcpc/qtcpc.h"
#include "testing/servers/media/AVServer.h"

namespace {

using Bytes = std::vector<BYTE>;

// A bare session client speaking the records by hand.
class RawClient {
public:
    explicit RawClient(WORD port)
    {
        m_handle = qtcpc_CreateSocket();
        m_connected = qtcpc_Connect(m_handle, "127.0.0.1", port) != 0;
    }
    ~RawClient() { qtcpc_CloseSocket(&m_handle); }
    bool Connected() const { return m_connected; }
    void Send(const Bytes& message) { qtcpc_Send(m_handle, message.data(), static_cast<int>(message.size())); }
    // Next message whose id is wCmdID, skipping others; empty after 2 s.
    Bytes Expect(WORD wCmdID)
    {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        while (std::chrono::steady_clock::now() < deadline) {
            Bytes buffer(MD_RECV_BUFFER);
            int n = qtcpc_RecvTimeoutEx(m_handle, buffer.data(), MD_RECV_BUFFER, 0, 100);
            if (n < 0) break;
            if (n >= 10 && (buffer[0] | (buffer[1] << 8)) == wCmdID) return Bytes(buffer.begin(), buffer.begin() + n);
        }
        return {};
    }
    // true when no message arrives within ms.
    bool Quiet(int ms)
    {
        Bytes buffer(MD_RECV_BUFFER);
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
        m_server.Stop();
        qtcpc_Cleanup();
    }
    ST_MD_MESSAGE Login(RawClient& client, WORD id)
    {
        client.Send(CMdMessage::ConnectMagic());
        client.Send(CMdMessage::Login(id, 1234));
        Bytes answer = client.Expect(RESPONSE_MD_LOGIN);
        ST_MD_MESSAGE msg;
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
    ASSERT_EQ(msg.nPorts, 2);
    EXPECT_EQ(msg.wPorts[0], m_server.UdpPorts()[0]);
    EXPECT_EQ(msg.wPorts[1], m_server.UdpPorts()[1]);

    client.Send(CMdMessage::Active());
    EXPECT_EQ(client.Expect(RESPONSE_MD_ACTIVE).size(), 10u);
    m_server.SetAnswerActive(false);
    client.Send(CMdMessage::Active());
    EXPECT_TRUE(client.Quiet(200));
}

TEST_F(AVServerTest, SubscriptionsDriveTheSenderAndRelayCarriesPackets)
{
    RawClient sender(m_server.Port()), receiver(m_server.Port());
    Login(sender, 0x104);
    Login(receiver, 0x108);

    receiver.Send(CMdMessage::TcpRelay(1));
    receiver.Send(CMdMessage::StartRecvVideo(0x104, 77));
    Bytes confirm = receiver.Expect(RESPONSE_MD_START_RECV_VIDEO);
    ASSERT_EQ(confirm.size(), 12u);
    EXPECT_EQ(confirm[6], 0);
    EXPECT_EQ(sender.Expect(RESPONSE_MD_START_SEND_VIDEO).size(), 12u);

    const BYTE packet[8] = {3, 0x04, 0x01, 0x06, 1, 0, 0xAA, 0xBB};
    sender.Send(CMdMessage::Relay(packet, sizeof packet));
    EXPECT_EQ(receiver.Expect(NOTIFY_MD_UDP_DATA), CMdMessage::Relay(packet, sizeof packet));

    // Another member's media id is not forwarded.
    const BYTE forged[8] = {3, 0x0C, 0x01, 0x06, 1, 0, 0xAA, 0xBB};
    sender.Send(CMdMessage::Relay(forged, sizeof forged));
    EXPECT_TRUE(receiver.Quiet(200));

    receiver.Send(CMdMessage::PauseRecvVideo(0x104, 1));
    EXPECT_TRUE(receiver.Quiet(100));
    sender.Send(CMdMessage::Relay(packet, sizeof packet));
    EXPECT_TRUE(receiver.Quiet(200));

    receiver.Send(CMdMessage::ChangeVideoSize(0x104, 180, 1));
    EXPECT_EQ(sender.Expect(NOTIFY_MD_CHANGE_VIDEO_SIZE), CMdMessage::ChangeVideoSizeNotify(0x104, 180, 1));

    receiver.Send(CMdMessage::StopRecvVideo(0x104));
    EXPECT_EQ(sender.Expect(RESPONSE_MD_STOP_SEND_VIDEO).size(), 10u);

    receiver.Send(CMdMessage::StartRecvAudio(0x104, 5));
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
    const BYTE probe[3] = {1, 0x04, 0x01};
    auto answered = [&] {
        sendto(fd, probe, 3, 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 500) <= 0) return false;
        BYTE answer[16];
        sockaddr_in from{};
        socklen_t len = sizeof from;
        ssize_t n = recvfrom(fd, answer, sizeof answer, 0, reinterpret_cast<sockaddr*>(&from), &len);
        return n == 3 && answer[0] == 1 && ntohs(from.sin_port) == m_server.UdpPorts()[1];
    };
    EXPECT_TRUE(answered());
    m_server.SetUdpSilent(true);
    EXPECT_FALSE(answered());
    close(fd);
}

// Garbage from a client is dropped; the server keeps serving that client and others.
TEST_F(AVServerTest, MalformedClientMessagesAreDropped)
{
    RawClient fuzzer(m_server.Port()), other(m_server.Port());
    Login(fuzzer, 0x104);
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
            for (auto& b : m) b = static_cast<BYTE>(rng());
        }
        if (m.size() >= 2 && m[0] == 0x01 && m[1] == 0x11) continue;  // no second login
        fuzzer.Send(m);
    }
    fuzzer.Send(CMdMessage::Active());
    EXPECT_EQ(fuzzer.Expect(RESPONSE_MD_ACTIVE).size(), 10u);
    EXPECT_EQ(Login(other, 0x108).wResult, 0);
}

}  // namespace
