// The reference whiteboard server against hostile clients: commands before a login,
// connections that stay idle or send garbage, a process out of descriptors, and a flood
// of record blocks into a meeting's history.

#include <gtest/gtest.h>

#include <string>

#include "common/testing/TraceCapture.h"
#include "platform/qtcpc/FramedConnection.h"
#include "testing/servers/common/tests/ServerTestSupport.h"
#include "testing/servers/whiteboard/WBServer.h"
#include "whiteboard/WBBytes.h"
#include "whiteboard/WBProtocol.h"

namespace {

using namespace servertest;
using namespace wbproto;
using Bytes = CWBServer::Bytes;
constexpr DWORD kMeeting = 5;
constexpr int kLimitMs = 20000;

class Peer {
public:
    explicit Peer(WORD port, int receiveBuffer = 0) : m_conn(ConnectRaw(port, receiveBuffer)) {}
    bool Send(WORD cmd, const Bytes& payload = {})
    {
        const Bytes message = MakeMessage(cmd, 0, payload.data(), payload.size());
        return m_conn.Send(message.data(), int(message.size())) == int(message.size());
    }
    bool LogIn(DWORD user, DWORD meeting = kMeeting)
    {
        Bytes payload;
        qv::wb::ByteWriter w(payload);
        w.U32(meeting);
        w.U32(user);
        w.U32(0);
        return Send(CMD_CTOS_LOGININ, payload);
    }
    // The command of the next message; 0 when none came within the limit.
    WORD Next(Bytes* payload = nullptr)
    {
        Bytes buffer(kPeerBuffer);
        const int got = m_conn.Recv(buffer.data(), int(buffer.size()), kLimitMs);
        Head head;
        if (got <= 0 || !ParseHead(buffer.data(), std::size_t(got), &head))
            return 0;
        if (payload)
            payload->assign(buffer.begin() + kHeadSize, buffer.begin() + got);
        return head.cmd;
    }

private:
    qtcpc::FramedConnection m_conn;
};

Bytes Block(std::size_t n, BYTE fill)
{
    Bytes payload;
    qv::wb::ByteWriter w(payload);
    w.U16(WORD(n));
    payload.resize(2 + n, fill);
    return payload;
}

// Before a login nothing is answered, changed or relayed: the first answer a connection
// gets is the one to its login, and the folder and the meeting's board are untouched.
TEST(WBServerTest, NothingIsAnsweredBeforeALogin)
{
    CWBServer server;
    ASSERT_TRUE(server.Start());
    Peer member(server.Port());
    ASSERT_TRUE(member.LogIn(1, 0));
    ASSERT_EQ(member.Next(), CMD_STOC_LOGININ);

    Peer stranger(server.Port());
    Bytes folder(16, 0);
    folder.push_back(3);
    folder.insert(folder.end(), {'b', 'a', 'd'});
    ASSERT_TRUE(stranger.Send(CMD_CTOS_ACTIVE));
    ASSERT_TRUE(stranger.Send(CMD_CTOS_DOC_REFRESHLIST));
    ASSERT_TRUE(stranger.Send(CMD_CTOS_DOC_NEWFOLDER, folder));
    ASSERT_TRUE(stranger.Send(CMD_CTOS_DOC_DELETE, Bytes(16, 0)));
    ASSERT_TRUE(stranger.Send(CMD_CTOS_WBDATA, Block(8, 0xAB)));
    ASSERT_TRUE(stranger.LogIn(2, 7));
    EXPECT_EQ(stranger.Next(), CMD_STOC_LOGININ);
    EXPECT_TRUE(server.Folder(0).empty());
    EXPECT_TRUE(server.Folder(7).empty());
    EXPECT_EQ(server.HistoryBlocks(0), 0u);
    // Logged in, the same connection is served; the member of meeting 0 heard nothing.
    ASSERT_TRUE(stranger.Send(CMD_CTOS_ACTIVE));
    EXPECT_EQ(stranger.Next(), CMD_STOC_ACTIVE);
    ASSERT_TRUE(member.Send(CMD_CTOS_ACTIVE));
    EXPECT_EQ(member.Next(), CMD_STOC_ACTIVE);
}

// Hundreds of connections that never log in do not keep a member from being served; once
// they go, so do their descriptors and threads.
TEST(WBServerTest, AnIdleFloodLeavesMembersServedAndEverythingFreedAfter)
{
    CWBServer server;
    ASSERT_TRUE(server.Start());
    const int descriptorsBefore = OpenDescriptors();
    constexpr int kIdle = 300;
    std::vector<int> idle = ConnectIdle(server.Port(), kIdle);
    ASSERT_EQ(idle.size(), std::size_t(kIdle));
    ASSERT_TRUE(Eventually([&] { return server.SessionThreads() == kIdle; }));
    {
        Peer member(server.Port());
        ASSERT_TRUE(member.LogIn(1));
        EXPECT_EQ(member.Next(), CMD_STOC_LOGININ);
    }
    CloseAll(idle);
    EXPECT_TRUE(Eventually([&] { return OpenDescriptors() <= descriptorsBefore; }));
    EXPECT_TRUE(ConnectWithGarbage(server.Port(), 200, descriptorsBefore));
    Peer member(server.Port());
    ASSERT_TRUE(member.LogIn(1));
    EXPECT_EQ(member.Next(), CMD_STOC_LOGININ);
    // Accepting it joined the threads of every ended session.
    EXPECT_EQ(server.SessionThreads(), 1);
    EXPECT_EQ(server.ConnectionCount(), 1);
}

// Out of descriptors, the accept loop rests instead of spinning; the members it has stay
// served, and the connection that waited is taken once a descriptor is free.
TEST(WBServerTest, OutOfDescriptorsTheServerWaitsAndRecovers)
{
    qv::test::TraceCapture trace;
    CWBServer server;
    ASSERT_TRUE(server.Start());
    Peer member(server.Port());
    ASSERT_TRUE(member.LogIn(1));
    ASSERT_EQ(member.Next(), CMD_STOC_LOGININ);
    {
        DescriptorSqueeze squeeze(1);
        Peer waiting(server.Port());  // takes the last descriptor: the server's accept fails
        ASSERT_TRUE(waiting.LogIn(2));
        ASSERT_TRUE(Eventually([&] { return trace.Contains("out of descriptors"); }));
        ASSERT_TRUE(member.Send(CMD_CTOS_ACTIVE));
        EXPECT_EQ(member.Next(), CMD_STOC_ACTIVE);
        squeeze.Release(1);
        EXPECT_EQ(waiting.Next(), CMD_STOC_LOGININ);
        squeeze.End();  // before the waiting member's session ends
    }
    EXPECT_TRUE(Eventually([&] { return trace.Contains("accepting connections again"); }));
    EXPECT_EQ(CountOf(trace.Text(), "out of descriptors"), 1);
}

// A flood of tiny blocks fills a meeting's history as soon as big ones would: what is
// kept stays within the bound, is still relayed live, and a member who joins late gets
// the kept part whole.
TEST(WBServerTest, AMeetingsHistoryStaysBounded)
{
    CWBServer::Config config;
    config.historyLimit = 64 * 1024;
    CWBServer server(config);
    ASSERT_TRUE(server.Start());
    Peer writer(server.Port()), watcher(server.Port());
    ASSERT_TRUE(writer.LogIn(1));
    ASSERT_EQ(writer.Next(), CMD_STOC_LOGININ);
    ASSERT_TRUE(watcher.LogIn(2));
    ASSERT_EQ(watcher.Next(), CMD_STOC_LOGININ);
    constexpr int kBlocks = 5000;
    for (int i = 0; i < kBlocks; ++i) {
        ASSERT_TRUE(writer.Send(CMD_CTOS_WBDATA, Block(0, 0)));
        ASSERT_EQ(watcher.Next(), CMD_STOC_WBDATA) << i;
    }
    const std::size_t kept = server.HistoryBlocks(kMeeting);
    EXPECT_GT(kept, 0u);
    EXPECT_LT(kept, config.historyLimit / 64);

    Peer late(server.Port());
    ASSERT_TRUE(late.LogIn(3));
    ASSERT_EQ(late.Next(), CMD_STOC_LOGININ);
    for (std::size_t i = 0; i < kept; ++i)
        ASSERT_EQ(late.Next(), CMD_STOC_WBDATA) << i;
    ASSERT_TRUE(late.Send(CMD_CTOS_ACTIVE));
    EXPECT_EQ(late.Next(), CMD_STOC_ACTIVE);
}

}  // namespace
