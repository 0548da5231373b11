// The reference file server as a client sees it over the transport: result codes, resume
// reports, totals, refusal of data past an upload's size, and the demo program.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>

#include "common/testing/WaitUntil.h"
#include "filetransfer/FileCmd.h"
#include "platform/Process.h"
#include "platform/qtcpc/Listener.h"
#include "platform/qtcpc/qtcpc.h"
#include "testing/servers/file/FileServer.h"
#include "testing/servers/file/tests/FileTestSupport.h"

namespace {

using Bytes = std::vector<BYTE>;

// A client on the qtcpc transport; each instance calls its own Startup and Cleanup around one
// socket.
class Client {
public:
    explicit Client(WORD port)
    {
        qtcpc_Startup();
        m_handle = qtcpc_CreateSocket();
        m_connected = qtcpc_Connect(m_handle, "127.0.0.1", port) != 0;
    }
    ~Client()
    {
        qtcpc_Disconnect(m_handle);
        qtcpc_CloseSocket(&m_handle);
        qtcpc_Cleanup();
    }
    bool Connected() const { return m_connected; }
    bool Send(const Bytes& bytes) { return qtcpc_Send(m_handle, bytes.data(), int(bytes.size())) == int(bytes.size()); }
    // The next message; empty when none within 5 s or the link ended.
    Bytes Recv()
    {
        Bytes buffer(65536);
        // The last argument is the 5-second timeout; a timeout or an error both give an empty
        // result.
        const int got = qtcpc_RecvTimeout(m_handle, buffer.data(), int(buffer.size()), 5);
        buffer.resize(got > 0 ? std::size_t(got) : 0);
        return buffer;
    }
    // True only when the receive reports the link ended within 5 s; a message that arrives instead
    // is consumed and the answer is false.
    bool Ended()
    {
        Bytes buffer(65536);
        return qtcpc_RecvTimeout(m_handle, buffer.data(), int(buffer.size()), 5) < 0;
    }

private:
    std::uint32_t m_handle = 0;
    bool m_connected = false;
};

using filetest::Request;

class FileServer : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_server.Start());
        // Byte 3 = 9 matches the file id that filetest::Request puts in every request.
        m_id[3] = 9;
    }
    CFileServer m_server;
    qvfile::FileId m_id{};
};

TEST_F(FileServer, DownloadAnswersWithTheTotalAndSendsFromThePosition)
{
    m_server.PutFile(7, m_id, 1, 99, std::string(10000, 'd'));
    Client c(m_server.Port());
    ASSERT_TRUE(c.Connected());
    ASSERT_TRUE(c.Send(qvfile::WriteRequest(Request(CMD_FILE_CTOS_REQRECV, 1, 1000, 0))));
    EXPECT_EQ(c.Recv(), qvfile::WriteRecvResult(CMD_FILE_STOC_REQRECV_RESULT, 0, 1, 10000));
    // The download starts at position 1000, so 9000 of the 10000 bytes go out. The second
    // message's expected size, 4 + 9000 - 8186 = 818, counts 4 bytes of framing per data message:
    // the first 8190-byte message carries 8186 bytes and the second carries the other 814.
    EXPECT_EQ(c.Recv().size(), 8190u);
    EXPECT_EQ(c.Recv().size(), 4u + 9000u - 8186u);

    struct Case {
        const char* what;
        qvfile::FileRequest request;
        WORD result;
    } cases[] = {
        {"wrong password", Request(CMD_FILE_CTOS_REQRECV, 1, 0, 0, 98), CFileServer::kResultPassword},
        {"no such file", Request(CMD_FILE_CTOS_REQRECV_EX, 2, 0, 0), CFileServer::kResultNoFile},
    };
    for (const Case& k : cases) {
        ASSERT_TRUE(c.Send(qvfile::WriteRequest(k.request))) << k.what;
        // Each request command has its own result command, so the expected answer is picked from
        // the command that was sent.
        const WORD cmd =
            k.request.wCmd == CMD_FILE_CTOS_REQRECV_EX ? CMD_FILE_STOC_REQRECV_RESULT_EX : CMD_FILE_STOC_REQRECV_RESULT;
        EXPECT_EQ(c.Recv(), qvfile::WriteRecvResult(cmd, k.result, k.request.wIndex, 0)) << k.what;
    }
    // After SetWrongVersion(1), the same download is still accepted with the full total, and its
    // answer carries 0x9900 as the extra WriteRecvResult argument.
    m_server.SetWrongVersion(1);
    ASSERT_TRUE(c.Send(qvfile::WriteRequest(Request(CMD_FILE_CTOS_REQRECV, 1, 9999, 0))));
    EXPECT_EQ(c.Recv(), qvfile::WriteRecvResult(CMD_FILE_STOC_REQRECV_RESULT, 0, 1, 10000, 0x9900));
}

TEST_F(FileServer, UploadReportsWhatItHoldsAndRefusesDataPastTheSize)
{
    // The server is primed to hold 3 of an announced 6 bytes. The upload request for size 6
    // therefore gets a status of 3 held before its result, and sending only "def" completes the
    // file at 6.
    m_server.PutFile(7, m_id, 1, 99, "abc", 6);
    Client c(m_server.Port());
    ASSERT_TRUE(c.Send(qvfile::WriteRequest(Request(CMD_FILE_CTOS_REQSEND, 1, 0, 6))));
    EXPECT_EQ(c.Recv(), qvfile::WriteSendStatus(1, 3));
    EXPECT_EQ(c.Recv(), qvfile::WriteSendResult(1, 0));
    ASSERT_TRUE(c.Send(qvfile::WriteData(reinterpret_cast<const BYTE*>("def"), 3)));
    EXPECT_EQ(c.Recv(), qvfile::WriteEof(1, 6));
    std::string held;
    bool whole = false;
    ASSERT_TRUE(m_server.GetFile(7, m_id, 1, held, &whole));
    EXPECT_EQ(held, "abcdef");
    EXPECT_TRUE(whole);

    // Once index 2 is marked refused, its upload is answered with kResultRefused.
    m_server.RefuseFile(2, true);
    ASSERT_TRUE(c.Send(qvfile::WriteRequest(Request(CMD_FILE_CTOS_REQSEND, 2, 0, 4))));
    EXPECT_EQ(c.Recv(), qvfile::WriteSendResult(2, CFileServer::kResultRefused));
    // The last argument gives password 1 instead of kPassword (99), so the server answers
    // kResultPassword.
    ASSERT_TRUE(c.Send(qvfile::WriteRequest(Request(CMD_FILE_CTOS_REQSEND, 1, 0, 6, 1))));
    EXPECT_EQ(c.Recv(), qvfile::WriteSendResult(1, CFileServer::kResultPassword));

    // Index 3 announces 4 bytes, and 5 are sent. The byte past the size ends the connection, and
    // the server does not report index 3 as whole.
    ASSERT_TRUE(c.Send(qvfile::WriteRequest(Request(CMD_FILE_CTOS_REQSEND, 3, 0, 4))));
    EXPECT_EQ(c.Recv(), qvfile::WriteSendStatus(3, 0));
    EXPECT_EQ(c.Recv(), qvfile::WriteSendResult(3, 0));
    ASSERT_TRUE(c.Send(qvfile::WriteData(reinterpret_cast<const BYTE*>("12345"), 5)));
    EXPECT_TRUE(c.Ended());
    EXPECT_FALSE(m_server.GetFile(7, m_id, 3, held, &whole) && whole);
}

// A receiver fetches while the sender uploads: the answer carries the size the upload
// announced and the data follows as it arrives. An upload that brings nothing for the
// stall time is given up: its waiting download loses the link, a new one finds no file.
TEST_F(FileServer, AFileStillBeingUploadedIsServedAsItArrives)
{
    // The server reads time from this manual clock, starting at 5000, so the stall timeout
    // advances only when the test advances it.
    qv::ManualClock clock(5000);
    m_server.SetClock(&clock);
    m_server.SetStallMs(1000);
    auto bytes = [](const char* text) { return qvfile::WriteData(reinterpret_cast<const BYTE*>(text), strlen(text)); };
    Client up(m_server.Port()), down(m_server.Port());
    ASSERT_TRUE(up.Send(qvfile::WriteRequest(Request(CMD_FILE_CTOS_REQSEND, 1, 0, 6))));
    EXPECT_EQ(up.Recv(), qvfile::WriteSendStatus(1, 0));
    EXPECT_EQ(up.Recv(), qvfile::WriteSendResult(1, 0));
    ASSERT_TRUE(up.Send(bytes("abc")));
    // The test waits until the server holds the first 3 bytes, so the download from position 1 is
    // answered with the announced total 6 and at once gets "bc".
    ASSERT_TRUE(qv::test::WaitUntil([&] { return m_server.Held(7, m_id, 1) == 3; }));
    ASSERT_TRUE(down.Send(qvfile::WriteRequest(Request(CMD_FILE_CTOS_REQRECV, 1, 1, 0))));
    EXPECT_EQ(down.Recv(), qvfile::WriteRecvResult(CMD_FILE_STOC_REQRECV_RESULT, 0, 1, 6));
    EXPECT_EQ(down.Recv(), bytes("bc"));
    ASSERT_TRUE(up.Send(bytes("def")));
    // Once the upload reaches its announced 6 bytes, the uploader gets the end-of-file message and
    // the waiting download gets the rest.
    EXPECT_EQ(up.Recv(), qvfile::WriteEof(1, 6));
    EXPECT_EQ(down.Recv(), bytes("def"));

    ASSERT_TRUE(up.Send(qvfile::WriteRequest(Request(CMD_FILE_CTOS_REQSEND, 2, 0, 4))));
    EXPECT_EQ(up.Recv(), qvfile::WriteSendStatus(2, 0));
    EXPECT_EQ(up.Recv(), qvfile::WriteSendResult(2, 0));
    ASSERT_TRUE(up.Send(bytes("12")));
    ASSERT_TRUE(qv::test::WaitUntil([&] { return m_server.Held(7, m_id, 2) == 2; }));
    Client late(m_server.Port());
    ASSERT_TRUE(late.Send(qvfile::WriteRequest(Request(CMD_FILE_CTOS_REQRECV, 2, 0, 0))));
    EXPECT_EQ(late.Recv(), qvfile::WriteRecvResult(CMD_FILE_STOC_REQRECV_RESULT, 0, 2, 4));
    EXPECT_EQ(late.Recv(), bytes("12"));
    // This advance goes 1 ms past the 1000 ms stall set above while the upload of index 2 holds
    // only 2 of 4 bytes.
    clock.Advance(1001);
    EXPECT_TRUE(late.Ended());
    Client again(m_server.Port());
    ASSERT_TRUE(again.Send(qvfile::WriteRequest(Request(CMD_FILE_CTOS_REQRECV, 2, 0, 0))));
    // Once the stalled upload is given up, index 2 is no longer offered at all.
    EXPECT_EQ(again.Recv(), qvfile::WriteRecvResult(CMD_FILE_STOC_REQRECV_RESULT, CFileServer::kResultNoFile, 2, 0));
}

// Listens on port 0 to learn a port the kernel considers free; the port is released when probe
// goes out of scope, before the program is started on it.
WORD FreePort()
{
    qtcpc::Listener probe;
    probe.Listen("127.0.0.1", 0);
    return probe.Port();
}

TEST(FileServerProgram, OffersTheFilesItIsGivenAsIndexesOneAndUp)
{
    const std::string file = testing::TempDir() + "qvfs-offer.bin";
    std::ofstream(file, std::ios::binary) << "installer bytes";
    // A GUID argument that does not parse makes the program exit non-zero; its stderr is
    // discarded.
    EXPECT_NE(std::system((std::string(QV_FILESERVER_PROGRAM) + " 0 7 99 nonsense " + file + " 2>/dev/null").c_str()),
              0);
    const WORD port = FreePort();
    // The same file is given twice, so it is offered as indexes 1 and 2; the test asks for index
    // 2. The conference 7, password 99 and this GUID must match what filetest::Request sends.
    const int pid = qv::SpawnProcess(
        QV_FILESERVER_PROGRAM, {std::to_string(port), "7", "99", "09000000-0000-0000-0000-000000000000", file, file});
    ASSERT_GT(pid, 0);
    std::unique_ptr<Client> c;
    // Each try builds a new Client, so connecting is retried until the spawned program is
    // listening.
    ASSERT_TRUE(qv::test::WaitUntil([&] {
        c = std::make_unique<Client>(port);
        return c->Connected();
    }));
    ASSERT_TRUE(c->Send(qvfile::WriteRequest(Request(CMD_FILE_CTOS_REQRECV, 2, 0, 0))));
    EXPECT_EQ(c->Recv(), qvfile::WriteRecvResult(CMD_FILE_STOC_REQRECV_RESULT, 0, 2, 15));
    EXPECT_EQ(c->Recv(), qvfile::WriteData(reinterpret_cast<const BYTE*>("installer bytes"), 15));
    // The connection is closed before the program is told to stop.
    c.reset();
    qv::TerminateProcess(pid);
    EXPECT_TRUE(qv::WaitProcess(pid, 10000).has_value());
}
}  // namespace
