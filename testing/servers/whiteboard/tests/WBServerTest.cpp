// The reference whiteboard server against hostile clients: commands before a login,
// connections that stay idle or send garbage, a process out of descriptors, and a flood
// of record blocks into a meeting's history, and a flood of new folder items.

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
    WORD Next(Bytes* payload = nullptr, WORD* result = nullptr)
    {
        Bytes buffer(kPeerBuffer);
        const int got = m_conn.Recv(buffer.data(), int(buffer.size()), kLimitMs);
        Head head;
        if (got <= 0 || !ParseHead(buffer.data(), std::size_t(got), &head))
            return 0;
        if (payload)
            payload->assign(buffer.begin() + kHeadSize, buffer.begin() + got);
        if (result)
            *result = head.result;
        return head.cmd;
    }

private:
    qtcpc::FramedConnection m_conn;
};

Bytes NewFolder(const std::string& name)
{
    Bytes payload(16, 0);  // under the top of the tree
    payload.push_back(BYTE(name.size()));
    payload.insert(payload.end(), name.begin(), name.end());
    return payload;
}

Bytes Upload(const std::string& name, bool copy)
{
    Bytes payload;
    qv::wb::ByteWriter w(payload);
    w.U16(1);
    w.U32(0);
    w.Bytes(Bytes(16, 0).data(), 16);
    w.U8(0);
    w.U8(0);
    w.U16(800);
    w.U16(600);
    w.U16(1);
    w.U8(copy ? 1 : 0);
    w.U8(BYTE(name.size()));
    w.Text(name);
    return payload;
}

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

// 200,000 requests for new folders on one connection once took the server from 30 MB to
// 111 MB: one connection now adds its share and no more, every request beyond is answered
// with a refusal, and the refusals are logged once, not once per request.
TEST(WBServerTest, OneConnectionAddsABoundedNumberOfFolderItems)
{
    qv::test::TraceCapture trace;
    CWBServer server;
    ASSERT_TRUE(server.Start());
    const CWBServer::Config limits;
    Peer flood(server.Port());
    ASSERT_TRUE(flood.LogIn(1));
    ASSERT_EQ(flood.Next(), CMD_STOC_LOGININ);
    constexpr int kRequests = 200000;
    constexpr int kBatch = 1000;
    std::size_t made = 0;
    std::size_t refused = 0;
    for (int sent = 0; sent < kRequests; sent += kBatch) {
        for (int i = 0; i < kBatch; ++i)
            ASSERT_TRUE(flood.Send(CMD_CTOS_DOC_NEWFOLDER, NewFolder("Folder " + std::to_string(sent + i))));
        for (int i = 0; i < kBatch; ++i) {
            WORD result = 9;
            ASSERT_EQ(flood.Next(nullptr, &result), CMD_STOC_DOC_NEWFOLDER_RESULT) << sent + i;
            ++(result == 0 ? made : refused);
        }
    }
    EXPECT_EQ(made, limits.folderItemsPerConnection);
    EXPECT_EQ(refused, kRequests - limits.folderItemsPerConnection);
    EXPECT_EQ(server.Folder(kMeeting).size(), limits.folderItemsPerConnection);
    EXPECT_EQ(CountOf(trace.Text(), "new folder items refused"), 1) << trace.Text().substr(0, 2000);
    EXPECT_TRUE(trace.Contains("1000 added on this connection")) << trace.Text().substr(0, 2000);
}

// A meeting's folder holds its bound of folders and documents whoever adds them: a new
// folder or an upload into a full folder is refused (an upload of a copy, which the folder
// does not keep, is not), and a deletion makes room again.
TEST(WBServerTest, AMeetingsFolderHoldsABoundedNumberOfItems)
{
    qv::test::TraceCapture trace;
    CWBServer::Config config;
    config.folderItemsPerMeeting = 50;
    config.folderItemsPerConnection = 30;
    CWBServer server(config);
    ASSERT_TRUE(server.Start());
    Peer a(server.Port()), b(server.Port());
    ASSERT_TRUE(a.LogIn(1));
    ASSERT_EQ(a.Next(), CMD_STOC_LOGININ);
    ASSERT_TRUE(b.LogIn(2));
    ASSERT_EQ(b.Next(), CMD_STOC_LOGININ);
    const auto add = [](Peer& peer, const std::string& name, Bytes* answer = nullptr) {
        WORD result = 9;
        EXPECT_TRUE(peer.Send(CMD_CTOS_DOC_NEWFOLDER, NewFolder(name)));
        EXPECT_EQ(peer.Next(answer, &result), CMD_STOC_DOC_NEWFOLDER_RESULT);
        return result;
    };
    Bytes first;
    EXPECT_EQ(add(a, "a0", &first), 0);
    for (int i = 1; i < 30; ++i)
        EXPECT_EQ(add(a, "a" + std::to_string(i)), 0) << i;
    EXPECT_EQ(add(a, "a30"), 1) << "the connection's share is taken";
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(add(b, "b" + std::to_string(i)), 0) << i;
    EXPECT_EQ(add(b, "b20"), 1) << "the meeting's folder is full";
    WORD result = 9;
    ASSERT_TRUE(b.Send(CMD_CTOS_SENDFILE, Upload("Report.pdf", false)));
    EXPECT_EQ(b.Next(nullptr, &result), CMD_STOC_SENDFILE_RESULT);
    EXPECT_EQ(result, 1);
    ASSERT_TRUE(b.Send(CMD_CTOS_SENDFILE, Upload("Report copy.pdf", true)));
    EXPECT_EQ(b.Next(nullptr, &result), CMD_STOC_SENDFILE_RESULT);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(server.Folder(kMeeting).size(), 50u);
    EXPECT_EQ(CountOf(trace.Text(), "new folder items refused"), 2) << trace.Text();

    ASSERT_TRUE(b.Send(CMD_CTOS_DOC_DELETE, Bytes(first.begin(), first.begin() + 16)));
    EXPECT_EQ(b.Next(nullptr, &result), CMD_STOC_DOC_DELETE_RESULT);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(add(b, "b21"), 0) << "a deletion makes room";
    EXPECT_EQ(server.Folder(kMeeting).size(), 50u);
    EXPECT_EQ(server.Folder(kMeeting).back().name, "b21");
}

}  // namespace
