// The reference media-stream server as the streaming library meets it: the bytes it
// answers and relays over loopback.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

#include "platform/qtcpc/qtcpc.h"
#include "streaming/StreamFormats.h"
#include "testing/servers/stream/StreamServer.h"

using namespace qvstream;

namespace {

constexpr DWORD kPassword = 1004;

class Client {
public:
    explicit Client(WORD port) : m_handle(qtcpc_CreateSocket())
    {
        m_connected = qtcpc_Connect(m_handle, "127.0.0.1", port) != 0;
        if (m_connected)
            Send(MakeHello());
    }
    ~Client() { qtcpc_CloseSocket(&m_handle); }
    void Send(const Bytes& m)
    {
        ASSERT_EQ(qtcpc_Send(m_handle, m.data(), static_cast<int>(m.size())), static_cast<int>(m.size()));
    }
    // The next message; empty when none came within 10 s or the link ended.
    Bytes Next(int seconds = 10)
    {
        Bytes buffer(70000);
        const int n = qtcpc_RecvTimeout(m_handle, buffer.data(), static_cast<int>(buffer.size()), seconds);
        buffer.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
        return buffer;
    }
    void Login(WORD user, WORD expected = CStreamServer::kLoginOk)
    {
        Send(MakeLogin(user, kPassword + (expected == CStreamServer::kLoginBadPassword ? 1 : 0)));
        EXPECT_EQ(Next(), MakeAnswer(CMD_RESPONSE_LOGIN_SCREEN_SERVER, expected));
    }
    void Watch(WORD source)
    {
        Send(MakeStartRecv(source, kPassword, true));
        EXPECT_EQ(Next(), MakeAnswer(CMD_RESPONSE_START_RECV_SCREEN_DATA, 0));
    }

private:
    std::uint32_t m_handle;
    bool m_connected = false;
};

Bytes Header(BYTE version)
{
    FormatBlock video{12, Bytes(92, version)};
    const Bytes header = MakeStreamHeader(version, nullptr, &video);
    return MakeStreamData(STREAM_KIND_HEADER, version, header.data(), header.size(), true, true);
}

Bytes Piece(int n, std::size_t size = 100)
{
    Bytes payload(size, static_cast<BYTE>(n));
    payload[0] = static_cast<BYTE>(n);
    payload[1] = static_cast<BYTE>(n >> 8);
    return MakeStreamData(STREAM_KIND_VIDEO, 1, payload.data(), payload.size(), true, true);
}

class StreamServerTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(server.Start(0)); }
    CStreamServer server{kPassword};
};

}  // namespace

TEST_F(StreamServerTest, LoginIsCheckedAgainstThePassword)
{
    Client wrong(server.Port());
    wrong.Login(3, CStreamServer::kLoginBadPassword);
    Client right(server.Port());
    right.Login(3);
    EXPECT_TRUE(server.WaitFor([&] { return server.LoggedIn() == 1; }));
    // A stream asked for with another password is refused.
    right.Send(MakeStartRecv(4, kPassword + 1, true));
    EXPECT_EQ(right.Next(), MakeAnswer(CMD_RESPONSE_START_RECV_SCREEN_DATA, CStreamServer::kRequestBadPassword));
}

TEST_F(StreamServerTest, LatestHeaderIsCachedAndSentFirstToANewWatcher)
{
    Client sharer(server.Port());
    sharer.Login(2);
    sharer.Send(Header(1));
    sharer.Send(Header(2));
    sharer.Send(Piece(1));  // nobody watches: gone
    Client early(server.Port());
    early.Login(3);
    early.Watch(2);
    EXPECT_EQ(early.Next(), Header(2));
    EXPECT_EQ(sharer.Next(), MakeStartStop(true));
    sharer.Send(Piece(2));
    EXPECT_EQ(early.Next(), Piece(2));
    Client late(server.Port());
    late.Login(4);
    late.Watch(2);
    EXPECT_EQ(late.Next(), Header(2));
    sharer.Send(Piece(3));
    EXPECT_EQ(late.Next(), Piece(3));
    EXPECT_EQ(early.Next(), Piece(3));
}

TEST_F(StreamServerTest, PiecesAreRelayedUnchangedAndUnmerged)
{
    Client sharer(server.Port());
    sharer.Login(2);
    Client watcher(server.Port());
    watcher.Login(3);
    watcher.Watch(2);
    EXPECT_EQ(sharer.Next(), MakeStartStop(true));
    for (int i = 0; i < 200; ++i)
        sharer.Send(Piece(i, 2 + static_cast<std::size_t>(i) * 19));
    for (int i = 0; i < 200; ++i)
        ASSERT_EQ(watcher.Next(), Piece(i, 2 + static_cast<std::size_t>(i) * 19)) << i;
    // The last watcher leaving stops the sharer.
    watcher.Send(MakeStartRecv(2, kPassword, false));
    EXPECT_EQ(sharer.Next(), MakeStartStop(false));
}

TEST_F(StreamServerTest, SubscriptionBeforeTheSourceExists)
{
    Client watcher(server.Port());
    watcher.Login(3);
    watcher.Watch(7);
    Client sharer(server.Port());
    sharer.Login(7);
    EXPECT_EQ(sharer.Next(), MakeStartStop(true));
    sharer.Send(Header(9));
    sharer.Send(Piece(1));
    EXPECT_EQ(watcher.Next(), Header(9));
    EXPECT_EQ(watcher.Next(), Piece(1));
    // After the sharer's link broke and it logged in again, it is told to start again.
    server.DropAll();
    Client again(server.Port());
    Client watcherAgain(server.Port());
    watcherAgain.Login(3);
    watcherAgain.Watch(7);
    again.Login(7);
    EXPECT_EQ(again.Next(), MakeStartStop(true));
}

namespace {

// A watcher that never reads, on a socket with a tiny receive window, so what the server
// sends it piles up in its queue.
class StalledWatcher {
public:
    explicit StalledWatcher(WORD port)
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        int small = 4096;
        ::setsockopt(m_fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(port);
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(::connect(m_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
        for (const Bytes& m : {MakeHello(), MakeLogin(5, kPassword), MakeStartRecv(2, kPassword, true)}) {
            Bytes framed{static_cast<BYTE>(m.size()), 0, 0, 0};
            framed.insert(framed.end(), m.begin(), m.end());
            EXPECT_EQ(::send(m_fd, framed.data(), framed.size(), MSG_NOSIGNAL), static_cast<ssize_t>(framed.size()));
        }
    }
    ~StalledWatcher() { ::close(m_fd); }

private:
    int m_fd = -1;
};

}  // namespace

TEST(StreamServerSlow, ASlowWatcherIsDroppedWhileOthersKeepFlowing)
{
    CStreamServer server(kPassword, 256 * 1024);
    ASSERT_TRUE(server.Start(0));
    Client sharer(server.Port());
    sharer.Login(2);
    Client fast(server.Port());
    fast.Login(3);
    fast.Watch(2);
    StalledWatcher slow(server.Port());
    ASSERT_TRUE(server.WaitFor([&] { return server.Watchers(2) == 2; }));

    constexpr int kPieces = 4000;  // 16 MB: more than the socket buffers and the queue hold
    std::atomic<int> received{0};
    std::atomic<bool> inOrder{true};
    std::thread reader([&] {
        for (int i = 0; i < kPieces; ++i) {
            const Bytes m = fast.Next();
            if (m != Piece(i, 4000)) {
                inOrder = false;
                return;
            }
            ++received;
        }
    });
    // The stream runs at the pace the fast watcher takes it, as a live stream would;
    // the stalled one falls further behind with every piece.
    for (int i = 0; i < kPieces && inOrder; ++i) {
        while (i - received.load() > 32 && inOrder)
            std::this_thread::yield();
        sharer.Send(Piece(i, 4000));
    }
    reader.join();
    EXPECT_TRUE(inOrder);
    EXPECT_EQ(received, kPieces);
    EXPECT_TRUE(server.WaitFor([&] { return server.SlowDropped() == 1; }));
    EXPECT_TRUE(server.WaitFor([&] { return server.Watchers(2) == 1; }));
}

TEST_F(StreamServerTest, EndedConnectionsAreReaped)
{
    for (int i = 0; i < 30; ++i) {
        Client c(server.Port());
        c.Login(static_cast<WORD>(10 + i));
    }
    Client last(server.Port());
    last.Login(99);
    EXPECT_TRUE(server.WaitFor([&] { return server.Connections() <= 2; }));
}
