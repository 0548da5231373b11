// The reference file server against hostile clients: connections that stay idle or send
// garbage, a process out of descriptors, and a member who uploads over another member's
// file.

#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <string>

#include "common/testing/TraceCapture.h"
#include "filetransfer/FileCmd.h"
#include "platform/qtcpc/FramedConnection.h"
#include "testing/servers/common/tests/ServerTestSupport.h"
#include "testing/servers/file/FileServer.h"
#include "testing/servers/file/tests/FileTestSupport.h"

namespace {

using namespace servertest;
using Bytes = std::vector<BYTE>;
using filetest::kConf;
using filetest::kPassword;
using filetest::Request;
constexpr int kLimitMs = 20000;

// A client of the file protocol on a raw connection.
class Peer {
public:
    explicit Peer(int fd) : m_conn(fd) {}
    bool Send(const Bytes& bytes) { return m_conn.Send(bytes.data(), int(bytes.size())) == int(bytes.size()); }
    Bytes Recv()
    {
        Bytes buffer(65536);
        const int got = m_conn.Recv(buffer.data(), int(buffer.size()), kLimitMs);
        buffer.resize(got > 0 ? std::size_t(got) : 0);
        return buffer;
    }

private:
    qtcpc::FramedConnection m_conn;
};

class FileServerRobustness : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_id[3] = 9;
        m_server.PutFile(kConf, m_id, 1, kPassword, "installer bytes");
        ASSERT_TRUE(m_server.Start());
    }
    // A download of the offered file on a new connection, as a member makes it.
    ::testing::AssertionResult Served()
    {
        const int fd = ConnectRaw(m_server.Port());
        if (fd < 0)
            return ::testing::AssertionFailure() << "cannot connect";
        Peer peer(fd);
        peer.Send(qvfile::WriteRequest(Request(CMD_FILE_CTOS_REQRECV, 1, 0, 0)));
        if (peer.Recv() != qvfile::WriteRecvResult(CMD_FILE_STOC_REQRECV_RESULT, 0, 1, 15))
            return ::testing::AssertionFailure() << "no answer";
        if (peer.Recv() != qvfile::WriteData(reinterpret_cast<const BYTE*>("installer bytes"), 15))
            return ::testing::AssertionFailure() << "no data";
        return ::testing::AssertionSuccess();
    }
    // Uploads bytes as file index from the given loopback address; the result code of
    // the request, or -1 when the server did not answer as the protocol says.
    int Upload(const char* from, WORD index, const std::string& bytes)
    {
        Peer peer(ConnectFrom(from, m_server.Port()));
        peer.Send(qvfile::WriteRequest(Request(CMD_FILE_CTOS_REQSEND, index, 0, DWORD(bytes.size()))));
        Bytes answer = peer.Recv();
        if (answer.size() == 8 && answer[0] == 0x04 && answer[1] == 0x23)  // what the server holds
            answer = peer.Recv();
        qvfile::FileMessage result;
        if (qvfile::ReadMessage(answer.data(), answer.size(), result) != qvfile::ReadResult::Ok ||
            result.wCmd != CMD_FILE_STOC_REQSEND_RESULT)
            return -1;
        if (result.wResult != 0)
            return result.wResult;
        peer.Send(qvfile::WriteData(reinterpret_cast<const BYTE*>(bytes.data()), WORD(bytes.size())));
        return peer.Recv() == qvfile::WriteEof(index, DWORD(bytes.size())) ? 0 : -1;
    }
    std::string Held(WORD index)
    {
        std::string bytes;
        m_server.GetFile(kConf, m_id, index, bytes);
        return bytes;
    }

    CFileServer m_server;
    qvfile::FileId m_id{};
};

// Hundreds of connections that never say a word do not keep a member from being served;
// once they go, so do their descriptors and threads.
TEST_F(FileServerRobustness, AnIdleFloodLeavesMembersServedAndEverythingFreedAfter)
{
    const int descriptorsBefore = OpenDescriptors();
    constexpr int kIdle = 300;
    std::vector<int> idle = ConnectIdle(m_server.Port(), kIdle);
    ASSERT_EQ(idle.size(), std::size_t(kIdle));
    ASSERT_TRUE(Eventually([&] { return m_server.OpenConnections() == kIdle; }));
    EXPECT_TRUE(Served());

    CloseAll(idle);
    EXPECT_TRUE(Eventually([&] { return m_server.OpenConnections() == 0; }));
    EXPECT_TRUE(Eventually([&] { return OpenDescriptors() <= descriptorsBefore; }));
    EXPECT_TRUE(ConnectWithGarbage(m_server.Port(), 200, descriptorsBefore));
    // The next connection joins the threads of every ended session.
    EXPECT_TRUE(Served());
    EXPECT_LE(m_server.SessionThreads(), 1);
}

// Out of descriptors, the accept loop rests instead of ending; the connection that waited
// is served once a descriptor is free, and so is everyone after.
TEST_F(FileServerRobustness, OutOfDescriptorsTheServerWaitsAndRecovers)
{
    qv::test::TraceCapture trace;
    // One connection served first: the sanitizer's type checks of what serving calls
    // need descriptors the first time, and the squeeze leaves none.
    const int descriptorsBefore = OpenDescriptors();
    ASSERT_TRUE(Served());
    // The served session closes its socket after we have our answer: a descriptor it
    // frees inside the squeeze would let the server's accept through.
    ASSERT_TRUE(Eventually([&] { return m_server.OpenConnections() == 0 && OpenDescriptors() <= descriptorsBefore; }));
    WriteTraceLevel(TRACE_LEVEL_INFO, "before the squeeze\n");
    {
        DescriptorSqueeze squeeze(1);
        const int fd = ConnectRaw(m_server.Port());  // takes the last descriptor: the server's accept fails
        ASSERT_GE(fd, 0);
        Peer waiting(fd);
        ASSERT_TRUE(waiting.Send(qvfile::WriteRequest(Request(CMD_FILE_CTOS_REQRECV, 1, 0, 0))));
        ASSERT_TRUE(Eventually([&] { return trace.Contains("out of descriptors"); }));
        // One for the accept, one for the sanitizer's checks as the session's thread starts.
        squeeze.Release(2);
        EXPECT_EQ(waiting.Recv(), qvfile::WriteRecvResult(CMD_FILE_STOC_REQRECV_RESULT, 0, 1, 15));
        squeeze.End();  // before the waiting peer's session ends
    }
    EXPECT_TRUE(Eventually([&] { return trace.Contains("accepting connections again"); }));
    EXPECT_EQ(CountOf(trace.Text(), "out of descriptors"), 1);
    EXPECT_TRUE(Served());
}

// The password that lets every member download does not let one replace or finish
// another member's file; its owner still may. The file the server offers (the demo's
// signed installer) no upload changes.
TEST_F(FileServerRobustness, OnlyTheHostThatStoredAFileReplacesIt)
{
    ASSERT_EQ(Upload("127.0.0.1", 2, "mine"), 0);
    EXPECT_EQ(Upload("127.0.0.2", 2, "theirs!"), CFileServer::kResultRefused);
    EXPECT_EQ(Held(2), "mine");
    EXPECT_EQ(Upload("127.0.0.1", 2, "mine, again"), 0);
    EXPECT_EQ(Held(2), "mine, again");

    for (const char* host : {"127.0.0.1", "127.0.0.2"}) {
        EXPECT_EQ(Upload(host, 1, "a trojan"), CFileServer::kResultRefused) << host;
        EXPECT_EQ(Upload(host, 1, "installer bytes"), CFileServer::kResultRefused) << host;
    }
    EXPECT_EQ(Held(1), "installer bytes");
    EXPECT_TRUE(Served());
}

}  // namespace
