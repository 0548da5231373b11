// The framed connection as the reference servers use it, and their listener.

#include "platform/qtcpc/FramedConnection.h"

#include "platform/qtcpc/qtcpc.h"
#include "platform/qtcpc/tests/LoopbackPeer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace qtcpc::test;

namespace {

// A client handle against a FramedConnection on the accepted fd: 64,000 bytes arrive whole in a
// 65,536-byte buffer, the 5-byte reply fits a 23-byte buffer, and after the client disconnects and
// closes, the server's receive fails and it reports itself broken.
TEST(FramedConnection, ServerSideTalksToAClientHandle)
{
    qtcpc::Listener listener;
    ASSERT_TRUE(listener.Listen("127.0.0.1", 0));
    qtcpc_Startup();
    std::uint32_t handle = qtcpc_CreateSocket();
    ASSERT_NE(qtcpc_Connect(handle, "127.0.0.1", listener.Port()), 0);
    int fd = listener.Accept(5000);
    ASSERT_GE(fd, 0);
    qtcpc::FramedConnection server(fd);

    std::vector<std::uint8_t> request = Pattern(64000, 2);
    ASSERT_EQ(qtcpc_Send(handle, request.data(), 64000), 64000);
    std::vector<std::uint8_t> buffer(65536);
    ASSERT_EQ(server.Recv(buffer.data(), 65536, 10000), 64000);
    buffer.resize(64000);
    EXPECT_EQ(buffer, request);

    ASSERT_EQ(server.Send("reply", 5), 5);
    char answer[23];
    ASSERT_EQ(qtcpc_RecvTimeout(handle, answer, 23, 10), 5);
    EXPECT_EQ(std::string(answer, 5), "reply");

    qtcpc_Disconnect(handle);
    qtcpc_CloseSocket(&handle);
    EXPECT_LT(server.Recv(buffer.data(), 65536, 10000), 0);
    EXPECT_TRUE(server.IsBroken());
    qtcpc_Cleanup();
}

TEST(FramedConnection, FramesReadAheadShowAsBuffered)
{
    TcpPair pair;
    qtcpc::FramedConnection conn(pair.TakeServer());
    // 'a' framed is 5 bytes and 'bc' 6 bytes, so 11 bytes go out in one write.
    std::vector<std::uint8_t> two = Frame({'a'});
    std::vector<std::uint8_t> second = Frame({'b', 'c'});
    two.insert(two.end(), second.begin(), second.end());
    WriteAll(pair.Client(), two.data(), two.size());  // one small segment
    EXPECT_FALSE(conn.HasBuffered());
    char buffer[8];
    ASSERT_EQ(conn.Recv(buffer, 8, 10000), 1);
    // The second frame came in the same read: the socket has nothing new to report.
    EXPECT_TRUE(conn.HasBuffered());
    // poll with a zero limit returning 0 shows the bytes of "bc" have already left the socket, so
    // only HasBuffered tells the caller a second message is ready.
    pollfd pfd{conn.Fd(), POLLIN, 0};
    EXPECT_EQ(poll(&pfd, 1, 0), 0);
    // A zero limit still returns a frame that is already buffered.
    ASSERT_EQ(conn.Recv(buffer, 8, 0), 2);
    EXPECT_EQ(std::string(buffer, 2), "bc");
    EXPECT_FALSE(conn.HasBuffered());
}

TEST(FramedConnection, SendFailsOnceThePeerHasReset)
{
    TcpPair pair;
    qtcpc::FramedConnection conn(pair.TakeServer());
    // SO_LINGER on with a zero timeout makes close send a reset instead of a normal close.
    linger hard{1, 0};
    setsockopt(pair.Client(), SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
    close(pair.TakeClient());
    // Wait until the reset has reached this end, then send without receiving first.
    pollfd pfd{conn.Fd(), POLLOUT, 0};
    // Up to 100 polls of 100 ms each, stopping as soon as POLLERR or POLLHUP is reported.
    for (int i = 0; i < 100 && (pfd.revents & (POLLERR | POLLHUP)) == 0; ++i) {
        ASSERT_GE(poll(&pfd, 1, 100), 0);
    }
    ASSERT_NE(pfd.revents & (POLLERR | POLLHUP), 0);
    EXPECT_EQ(conn.Send("abc", 3), -1);
    EXPECT_TRUE(conn.IsBroken());
    // The connection stays broken: a second send fails without another attempt succeeding.
    EXPECT_EQ(conn.Send("abc", 3), -1);
}

TEST(FramedConnection, RefusesMessagesThatCannotBeFramed)
{
    TcpPair pair;
    qtcpc::FramedConnection conn(pair.TakeServer());
    // Empty, null and negative-length messages are each refused with -1 before anything is
    // written.
    EXPECT_EQ(conn.Send("", 0), -1);
    EXPECT_EQ(conn.Send(nullptr, 3), -1);
    EXPECT_EQ(conn.Send("x", -1), -1);
    // Nothing went out and the connection still works.
    EXPECT_FALSE(conn.IsBroken());
    ASSERT_EQ(conn.Send("x", 1), 1);
    // Header 1, 0, 0, 0 is the length 1 in little-endian order.
    std::vector<std::uint8_t> expected = {1, 0, 0, 0, 'x'};
    EXPECT_EQ(ReadExactly(pair.Client(), 5), expected);
}

TEST(FramedConnection, ShutdownFromAnotherThreadWakesABlockedSend)
{
    // The peer never reads, so the sender fills the socket buffers and blocks.
    TcpPair pair;
    qtcpc::FramedConnection conn(pair.TakeServer());
    std::vector<std::uint8_t> big(1 << 20, 7);
    std::atomic<int> last{0};
    std::thread sender([&] {
        int n;
        // Keeps sending 1 MiB messages until one send returns anything other than the full size.
        while ((n = conn.Send(big.data(), int(big.size()))) == int(big.size())) {
        }
        last = n;
    });
    pollfd pfd{conn.Fd(), POLLOUT, 0};
    // Spins until the fd is no longer writable, meaning the send buffer is full and the sender is
    // likely blocked.
    while (poll(&pfd, 1, 0) == 1) {
        std::this_thread::yield();  // wait for the buffers to fill
    }
    conn.Shutdown();
    sender.join();
    EXPECT_EQ(last.load(), -1);
}

TEST(Listener, CloseWakesABlockedAccept)
{
    qtcpc::Listener listener;
    ASSERT_TRUE(listener.Listen("127.0.0.1", 0));
    EXPECT_NE(listener.Port(), 0);
    // With no pending connection a zero limit returns -1 at once.
    EXPECT_EQ(listener.Accept(0), -1);
    std::atomic<int> result{0};
    // -1 waits without limit; only the Close on this thread ends it.
    std::thread acceptor([&] { result = listener.Accept(-1); });
    listener.Close();
    acceptor.join();
    EXPECT_EQ(result.load(), -1);
    // An unparsable address makes Listen fail.
    EXPECT_FALSE(listener.Listen("not an address", 0));
}

}  // namespace
