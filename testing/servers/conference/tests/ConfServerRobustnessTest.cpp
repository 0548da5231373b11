// The reference conference server against clients that misbehave: connections that
// send garbage and go, a member that stops reading, a process out of descriptors.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "common/Md5.h"
#include "common/testing/TraceCapture.h"
#include "platform/qtcpc/FramedConnection.h"
#include "testing/servers/common/tests/ServerTestSupport.h"
#include "testing/servers/conference/ConfServer.h"

namespace {

using namespace servertest;
using Bytes = CConfServer::Bytes;
constexpr DWORD kRoom = 1;
constexpr int kLimitMs = 20000;

ConfServerConfig MakeConfig()
{
    ConfServerConfig config;
    ConfServerRoom room;
    room.id = kRoom;
    room.name = "Room";
    config.rooms.push_back(room);
    config.users = {{"alice", "a"}, {"bob", "b"}, {"carol", "c"}};
    return config;
}

template <class T>
Bytes Request(WORD cmdId, const T& record, const void* tail = nullptr, std::size_t tailLength = 0)
{
    Bytes body(reinterpret_cast<const BYTE*>(&record) + sizeof(ST_CONF_HEAD),
               reinterpret_cast<const BYTE*>(&record) + sizeof(T));
    if (tailLength > 0)
        body.insert(body.end(), static_cast<const BYTE*>(tail), static_cast<const BYTE*>(tail) + tailLength);
    return CConfServer::MakeMessage(cmdId, 0, body.data(), body.size());
}

ST_CONF_HEAD HeadOf(const Bytes& message)
{
    ST_CONF_HEAD head{};
    std::memcpy(&head, message.data(), std::min(message.size(), sizeof head));
    return head;
}

WORD CommandOf(const Bytes& message)
{
    return HeadOf(message).wCmdID;
}

// The result of a login answer; -1 for none.
int LoginResult(const Bytes& answer)
{
    return answer.size() < sizeof(ST_CONF_HEAD) ? -1 : HeadOf(answer).wResult;
}

// A client speaking the records by hand over its own framed connection.
class Member {
public:
    explicit Member(std::uint16_t port, int receiveBuffer = 0)
    {
        const int fd = ConnectRaw(port, receiveBuffer);
        if (fd >= 0)
            m_conn = std::make_unique<qtcpc::FramedConnection>(fd);
    }
    bool Connected() const { return m_conn != nullptr; }
    bool Send(const Bytes& message)
    {
        return m_conn && m_conn->Send(message.data(), static_cast<int>(message.size())) > 0;
    }
    void SendLogin(const std::string& name, const std::string& password)
    {
        ST_REQUEST_LOGIN_CONF ask{};
        ask.dwConfID = kRoom;
        std::strncpy(ask.szUserName, name.c_str(), sizeof ask.szUserName - 1);
        const std::string digest = Md5Hex(password);
        std::memcpy(ask.szPassword, digest.data(), sizeof ask.szPassword);
        Send(Request(REQUEST_LOGIN_CONF, ask));
    }
    // The next message; empty when none arrives within timeoutMs or the link ended.
    Bytes Next(int timeoutMs = kLimitMs)
    {
        Bytes buffer(2 * CONF_MESSAGE_MAX);
        const int n = m_conn ? m_conn->Recv(buffer.data(), static_cast<int>(buffer.size()), timeoutMs) : -1;
        if (n <= 0)
            return {};
        buffer.resize(static_cast<std::size_t>(n));
        return buffer;
    }
    // The next message with this id, skipping others; empty on timeout.
    Bytes Expect(WORD cmdId)
    {
        for (Bytes message = Next(); !message.empty(); message = Next())
            if (CommandOf(message) == cmdId)
                return message;
        return {};
    }
    bool LogIn(const std::string& name, const std::string& password)
    {
        SendLogin(name, password);
        return LoginResult(Expect(RESPONSE_LOGIN_CONF)) == 0;
    }
    // Reads whatever already waits.
    void Drain()
    {
        while (!Next(0).empty()) {
        }
    }

private:
    std::unique_ptr<qtcpc::FramedConnection> m_conn;
};

// How often part occurs in the trace so far.
int Count(qv::test::TraceCapture& trace, const std::string& part)
{
    return CountOf(trace.Text(), part);
}

}  // namespace

// Each garbage connection ends its session; the session's descriptor and thread go with
// it, and the server goes on serving.
TEST(ConfServerRobustnessTest, GarbageConnectionsLeaveNoDescriptorsOrThreadsBehind)
{
    CConfServer server{MakeConfig()};
    ASSERT_TRUE(server.Start());
    const int descriptorsBefore = OpenDescriptors();
    const int threadsBefore = Threads();

    constexpr int kConnections = 1000;
    EXPECT_TRUE(ConnectWithGarbage(server.Port(), kConnections, descriptorsBefore));

    Member alice(server.Port());
    ASSERT_TRUE(alice.Connected());
    EXPECT_TRUE(alice.LogIn("alice", "a"));
    EXPECT_EQ(server.ConnectionCount(), kConnections + 1);
    // Accepting alice joined every ended session's thread: hers and her sender remain,
    // and perhaps a helper of the runtime.
    EXPECT_LE(Threads(), threadsBefore + 4);
    // What the ended sessions received is still there for tests.
    EXPECT_EQ(server.Received(1).size(), 1u);
}

// A member that stops reading fills its own queue and is dropped; meanwhile the others'
// keep-alives are answered and the room's traffic reaches them without a pause.
TEST(ConfServerRobustnessTest, AMemberThatStopsReadingIsDroppedAndHoldsUpNoOne)
{
    qv::test::TraceCapture trace;
    CConfServer server{MakeConfig()};
    server.SetKeepReceived(false);
    ASSERT_TRUE(server.Start());
    Member alice(server.Port()), bob(server.Port());
    ASSERT_TRUE(alice.LogIn("alice", "a"));
    ASSERT_TRUE(bob.LogIn("bob", "b"));
    Member carol(server.Port(), 4096);
    carol.SendLogin("carol", "c");  // and never reads again
    ASSERT_TRUE(server.WaitFor([&] { return server.UserId("carol") != 0; }));
    const WORD carolId = server.UserId("carol");

    Bytes data(30000);
    bool carolLeft = false;
    constexpr int kMaxRounds = 3000;  // ~90 MB: far beyond any socket buffers and the queue
    for (int round = 0; round < kMaxRounds && !carolLeft; ++round) {
        std::memcpy(data.data(), &round, sizeof round);
        ST_REQUEST_TRANSMIT_DATA relay{};
        relay.wLength = static_cast<WORD>(data.size());
        ASSERT_TRUE(alice.Send(Request(REQUEST_TRANSMIT_DATA, relay, data.data(), data.size())));
        ASSERT_TRUE(bob.Send(CConfServer::MakeMessage(REQUEST_KEEP_ALIVE, 0, nullptr, 0)));
        bool relayed = false, answered = false;
        while (!relayed || !answered) {
            const Bytes message = bob.Next();
            ASSERT_FALSE(message.empty()) << "bob heard nothing in round " << round;
            switch (CommandOf(message)) {
            case NOTIFY_TRANSMIT_DATA: {
                ASSERT_EQ(message.size(), sizeof(ST_NOTIFY_TRANSMIT_DATA) + data.size());
                int got = -1;
                std::memcpy(&got, message.data() + sizeof(ST_NOTIFY_TRANSMIT_DATA), sizeof got);
                ASSERT_EQ(got, round);
                relayed = true;
                break;
            }
            case RESPONSE_KEEP_ALIVE: answered = true; break;
            case NOTIFY_USER_LEAVE: {
                ST_NOTIFY_USER_LEAVE leave{};
                std::memcpy(&leave, message.data(), std::min(message.size(), sizeof leave));
                carolLeft = carolLeft || leave.wUserID == carolId;
                break;
            }
            default: break;
            }
        }
        alice.Drain();
    }
    ASSERT_TRUE(carolLeft) << "carol was never dropped";
    EXPECT_EQ(Count(trace, "stopped reading"), 1);
    EXPECT_EQ(server.UserId("carol"), 0);
    // The room carries on.
    ASSERT_TRUE(alice.Send(CConfServer::MakeMessage(REQUEST_KEEP_ALIVE, 0, nullptr, 0)));
    EXPECT_FALSE(alice.Expect(RESPONSE_KEEP_ALIVE).empty());
}

// Out of descriptors, the accept loop rests instead of spinning; the members it has stay
// served, and the connection that waited is taken once a descriptor is free.
TEST(ConfServerRobustnessTest, OutOfDescriptorsTheServerWaitsAndRecovers)
{
    qv::test::TraceCapture trace;
    CConfServer server{MakeConfig()};
    ASSERT_TRUE(server.Start());
    Member alice(server.Port());
    ASSERT_TRUE(alice.LogIn("alice", "a"));

    {
        DescriptorSqueeze squeeze(1);
        Member bob(server.Port());  // takes the last descriptor: the server's accept fails
        ASSERT_TRUE(bob.Connected());
        bob.SendLogin("bob", "b");
        EXPECT_TRUE(server.WaitFor([&] { return Count(trace, "out of descriptors") > 0; }, kLimitMs));

        ASSERT_TRUE(alice.Send(CConfServer::MakeMessage(REQUEST_KEEP_ALIVE, 0, nullptr, 0)));
        EXPECT_FALSE(alice.Expect(RESPONSE_KEEP_ALIVE).empty());

        // Once a descriptor is free, bob, who waited, is taken and served.
        squeeze.Release(1);
        EXPECT_EQ(LoginResult(bob.Expect(RESPONSE_LOGIN_CONF)), 0);
        squeeze.End();  // before bob's session ends
    }
    EXPECT_EQ(Count(trace, "out of descriptors"), 1);
    EXPECT_EQ(Count(trace, "accepting connections again"), 1);
    Member carol(server.Port());
    EXPECT_TRUE(carol.LogIn("carol", "c"));
}
