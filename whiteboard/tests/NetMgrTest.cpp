// The whiteboard connection: messages become buffers, the end of a connection becomes one
// empty buffer, and a connect that keeps failing can be cancelled at once.

#include <gtest/gtest.h>

#include <chrono>

#include "common/testing/WaitUntil.h"
#include "platform/qtcpc/qtcpc.h"
#include "testing/servers/whiteboard/WBServer.h"
#include "whiteboard/NetMgr.h"
#include "whiteboard/WBProtocol.h"

namespace {

TEST(NetMgr, MessagesThenOneEndMarker)
{
    qtcpc_Startup();
    CWBServer server;
    ASSERT_TRUE(server.Start());
    CNetMgr net;
    // StartConnect returns 0 for a null host or port 0, and 1 only for a real host and port; the
    // connection completes later, which is why the test polls IsStarted.
    EXPECT_EQ(net.StartConnect(nullptr, 1), 0);
    EXPECT_EQ(net.StartConnect("127.0.0.1", 0), 0);
    ASSERT_EQ(net.StartConnect("127.0.0.1", server.Port()), 1);
    ASSERT_TRUE(qv::test::WaitUntil([&] { return net.IsStarted(); }));
    // The server answers nothing before a login.
    const BYTE login[wbproto::kLoginPayload] = {5, 0, 0, 0, 1, 0, 0, 0};
    const auto hello = wbproto::MakeMessage(wbproto::CMD_CTOS_LOGININ, 0, login, sizeof login);
    ASSERT_EQ(net.SendData(hello.data(), static_cast<int>(hello.size())), 1);
    // GetDataBuffer waits up to 15000 ms and returns null on timeout; every buffer it hands out
    // goes back through PutFreeBuffer so the queue can reuse it.
    CDataBuffer* answer = net.Queue().GetDataBuffer(15000);
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(std::vector<BYTE>(answer->GetData(), answer->GetData() + answer->GetLength()),
              (std::vector<BYTE>{0x01, 0x88, 0, 0, 0x08, 0x82, 0, 0, 0, 0}));
    net.Queue().PutFreeBuffer(answer);
    const auto active = wbproto::MakeMessage(wbproto::CMD_CTOS_ACTIVE, 0, nullptr, 0);
    ASSERT_EQ(net.SendData(active.data(), static_cast<int>(active.size())), 1);
    answer = net.Queue().GetDataBuffer(15000);
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(std::vector<BYTE>(answer->GetData(), answer->GetData() + answer->GetLength()),
              (std::vector<BYTE>{0x01, 0x88, 0, 0, 0x38, 0x83, 0, 0, 0, 0}));
    net.Queue().PutFreeBuffer(answer);

    // After the server side closes, the manager queues one zero-length buffer as the end marker; a
    // further 20 ms poll must find nothing, IsStarted turns false and SendData then returns 0.
    server.Stop();  // the server closes the connection
    CDataBuffer* end = net.Queue().GetDataBuffer(15000);
    ASSERT_NE(end, nullptr);
    EXPECT_EQ(end->GetLength(), 0u);
    net.Queue().PutFreeBuffer(end);
    EXPECT_EQ(net.Queue().GetDataBuffer(20), nullptr) << "exactly one marker";
    EXPECT_FALSE(net.IsStarted());
    EXPECT_EQ(net.SendData(active.data(), static_cast<int>(active.size())), 0);
}

TEST(NetMgr, CloseCancelsTheRetryWait)
{
    qtcpc_Startup();
    CWBServer server;
    ASSERT_TRUE(server.Start());
    const WORD port = server.Port();
    // The port is taken from a server that has already stopped, so every connect attempt fails and
    // the manager sits in its retry wait.
    server.Stop();  // nobody listens there now
    CNetMgr net;    // 8 s between attempts
    ASSERT_EQ(net.StartConnect("127.0.0.1", port), 1);
    const auto start = std::chrono::steady_clock::now();
    // CloseConnect must return in under 7 seconds, less than one full wait between attempts, and
    // must leave no worker thread behind.
    net.CloseConnect();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(7)) << "not a whole retry wait";
    EXPECT_FALSE(net.HasThread());
}

}  // namespace
