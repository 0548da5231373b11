// The client handle API over loopback, against a raw peer that writes and reads the
// stream bytes itself.

#include "platform/qtcpc/qtcpc.h"

#include "platform/qtcpc/FramedConnection.h"
#include "platform/qtcpc/tests/LogCapture.h"
#include "platform/qtcpc/tests/LoopbackPeer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>

#include <sys/socket.h>
#include <unistd.h>

using namespace qtcpc::test;

namespace {

// Each test starts with the library started, a listener on an ephemeral loopback port, a connected
// client handle and the accepted raw peer fd. TearDown undoes these in reverse, and its Cleanup
// pairs with the Startup here.
class QtcpcLink : public ::testing::Test {
protected:
    void SetUp() override
    {
        qtcpc_Startup();
        ASSERT_TRUE(m_listener.Listen("127.0.0.1", 0));
        m_handle = qtcpc_CreateSocket();
        ASSERT_NE(m_handle, 0u);
        ASSERT_NE(qtcpc_Connect(m_handle, "127.0.0.1", m_listener.Port()), 0);
        m_peer = m_listener.Accept(5000);
        ASSERT_GE(m_peer, 0);
    }

    void TearDown() override
    {
        // Tests that close the handle themselves set it to 0, so it is not closed a second time
        // here.
        if (m_handle != 0) {
            qtcpc_Disconnect(m_handle);
            qtcpc_CloseSocket(&m_handle);
            m_handle = 0;
        }
        if (m_peer >= 0) {
            close(m_peer);
        }
        qtcpc_Cleanup();
    }

    // Receives one message with a generous limit.
    std::vector<std::uint8_t> Receive(int capacity = 70000)
    {
        std::vector<std::uint8_t> buffer(static_cast<std::size_t>(capacity));
        // Any result of 0 or less flags a failure and leaves the vector empty.
        int n = qtcpc_RecvTimeout(m_handle, buffer.data(), capacity, 10);
        EXPECT_GT(n, 0);
        buffer.resize(n > 0 ? std::size_t(n) : 0);
        return buffer;
    }

    qtcpc::Listener m_listener;
    std::uint32_t m_handle = 0;
    int m_peer = -1;
};

// Sizes 1 to 5 sit around the 4-byte header length; the rest go up to 200,000.
const std::size_t kSizes[] = {1, 2, 3, 4, 5, 64, 1000, 65536, 200000};

TEST_F(QtcpcLink, SendPutsOneFramePerMessageOnTheWire)
{
    const std::uint8_t data[] = {'h', 'e', 'l', 'l', 'o'};
    ASSERT_EQ(qtcpc_Send(m_handle, data, 5), 5);
    std::vector<std::uint8_t> big = Pattern(300, 1);
    ASSERT_EQ(qtcpc_Send(m_handle, big.data(), 300), 300);
    // Header 5, 0, 0, 0, then "hello", then 300 as 0x2C, 0x01, 0, 0; the 300 payload bytes follow.
    const std::vector<std::uint8_t> first = {5, 0, 0, 0, 'h', 'e', 'l', 'l', 'o', 0x2C, 0x01, 0, 0};
    EXPECT_EQ(ReadExactly(m_peer, first.size()), first);
    EXPECT_EQ(ReadExactly(m_peer, 300), big);
}

TEST_F(QtcpcLink, BatchPutsOneFramePerMessageInOrder)
{
    const std::vector<std::uint8_t> a = Pattern(8190, 2), b = {'x'}, c = Pattern(5, 3);
    const void* messages[] = {a.data(), b.data(), c.data()};
    const int lengths[] = {8190, 1, 5};
    ASSERT_EQ(qtcpc_SendBatch(m_handle, messages, lengths, 3), 3);
    // 8190 payload bytes plus the 4-byte header give 8194.
    EXPECT_EQ(ReadExactly(m_peer, 8194), Frame(a));
    EXPECT_EQ(ReadExactly(m_peer, 5), Frame(b));
    EXPECT_EQ(ReadExactly(m_peer, 9), Frame(c));

    // One message that cannot be framed refuses the whole batch; nothing is sent.
    const int bad[] = {1, 0, 5};
    // A zero length in the middle refuses all three, and a count of 33 is over the limit of 32;
    // the single send after them shows that the next bytes on the wire are b's frame.
    EXPECT_EQ(qtcpc_SendBatch(m_handle, messages, bad, 3), -1);
    EXPECT_EQ(qtcpc_SendBatch(m_handle, messages, lengths, 33), -1);
    ASSERT_EQ(qtcpc_Send(m_handle, b.data(), 1), 1);
    EXPECT_EQ(ReadExactly(m_peer, 5), Frame(b));
}

TEST_F(QtcpcLink, BoundariesSurviveSingleByteWrites)
{
    // Every byte is written on its own; until the last one the message is incomplete, so
    // a receive without waiting must find nothing, whatever the timing.
    for (std::size_t size : {std::size_t(1), std::size_t(7), std::size_t(3000)}) {
        std::vector<std::uint8_t> payload = Pattern(size, unsigned(size));
        std::vector<std::uint8_t> frame = Frame(payload);
        std::vector<std::uint8_t> buffer(4096);
        // Writes every byte except the last, and each zero-limit probe must return 0.
        for (std::size_t i = 0; i + 1 < frame.size(); ++i) {
            WriteAll(m_peer, &frame[i], 1);
            ASSERT_EQ(qtcpc_RecvTimeoutEx(m_handle, buffer.data(), 4096, 0, 0), 0) << "byte " << i;
        }
        WriteAll(m_peer, &frame.back(), 1);
        EXPECT_EQ(Receive(4096), payload) << "size " << size;
    }
}

TEST_F(QtcpcLink, BoundariesSurviveSingleByteWritesWhileBlocked)
{
    std::vector<std::uint8_t> all;
    for (std::size_t size : kSizes) {
        // Only sizes 1 to 5, 64 and 1000 go out, since writing larger frames one byte at a time
        // would be slow.
        if (size <= 5000) {
            std::vector<std::uint8_t> frame = Frame(Pattern(size, unsigned(size)));
            all.insert(all.end(), frame.begin(), frame.end());
        }
    }
    std::thread writer([&] {
        for (std::uint8_t byte : all) {
            WriteAll(m_peer, &byte, 1);
        }
    });
    for (std::size_t size : kSizes) {
        if (size <= 5000) {
            // A buffer of exactly the message size checks the exact fit while bytes trickle in.
            std::vector<std::uint8_t> buffer(size);
            int n = qtcpc_Recv(m_handle, buffer.data(), int(size));
            ASSERT_EQ(n, int(size));
            EXPECT_EQ(buffer, Pattern(size, unsigned(size)));
        }
    }
    writer.join();
}

TEST_F(QtcpcLink, BoundariesSurviveCoalescedWrites)
{
    // All frames, and the first half of one more, go out in a single write.
    std::vector<std::uint8_t> all;
    for (std::size_t size : kSizes) {
        std::vector<std::uint8_t> frame = Frame(Pattern(size, unsigned(size)));
        all.insert(all.end(), frame.begin(), frame.end());
    }
    std::vector<std::uint8_t> last = Frame(Pattern(50, 9));
    // 27 of the 54 bytes of the last frame: the 4-byte header and 23 payload bytes.
    all.insert(all.end(), last.begin(), last.begin() + 27);
    std::thread writer([&] { WriteAll(m_peer, all.data(), all.size()); });
    for (std::size_t size : kSizes) {
        EXPECT_EQ(Receive(200000), Pattern(size, unsigned(size))) << "size " << size;
    }
    writer.join();
    std::vector<std::uint8_t> buffer(100);
    // The half frame left over must not be returned as a message.
    EXPECT_EQ(qtcpc_RecvTimeoutEx(m_handle, buffer.data(), 100, 0, 0), 0);
    WriteAll(m_peer, last.data() + 27, last.size() - 27);
    EXPECT_EQ(Receive(100), Pattern(50, 9));
}

TEST_F(QtcpcLink, MessageFillingTheBufferExactlyFits)
{
    for (int capacity : {1, 23, 3072, 64000, 65536}) {
        std::vector<std::uint8_t> payload = Pattern(std::size_t(capacity), 3);
        std::vector<std::uint8_t> two = Frame(payload);
        two.insert(two.end(), two.begin(), two.end());
        std::thread writer([&] { WriteAll(m_peer, two.data(), two.size()); });
        EXPECT_EQ(Receive(capacity), payload);
        EXPECT_EQ(Receive(capacity), payload);
        writer.join();
    }
}

TEST_F(QtcpcLink, TimedReceiveReturnsZeroThenTheMessage)
{
    std::uint8_t buffer[64];
    // A 50 ms wait yields 0, and a zero-second limit yields 0 at once.
    EXPECT_EQ(qtcpc_RecvTimeoutEx(m_handle, buffer, 64, 0, 50), 0);
    EXPECT_EQ(qtcpc_RecvTimeout(m_handle, buffer, 64, 0), 0);

    std::atomic<int> got{-100};
    // The receive may start before or after the write; the 20-second limit covers both.
    std::thread receiver([&] { got = qtcpc_RecvTimeout(m_handle, buffer, 64, 20); });
    std::vector<std::uint8_t> frame = Frame({'a', 'b', 'c'});
    WriteAll(m_peer, frame.data(), frame.size());
    receiver.join();
    ASSERT_EQ(got.load(), 3);
    EXPECT_EQ(std::memcmp(buffer, "abc", 3), 0);
    // The connection is still good after a timeout.
    EXPECT_EQ(qtcpc_RecvTimeoutEx(m_handle, buffer, 64, 0, 0), 0);
}

TEST_F(QtcpcLink, TimeoutInsideAFrameKeepsWhatArrived)
{
    std::vector<std::uint8_t> payload = Pattern(100000, 5);
    std::vector<std::uint8_t> frame = Frame(payload);
    // Only 60,000 of the 100,004 frame bytes are sent at first.
    WriteAll(m_peer, frame.data(), 60000);
    std::vector<std::uint8_t> buffer(100000);
    // Whatever part of the 60,000 bytes has arrived, the message is not complete yet.
    EXPECT_EQ(qtcpc_RecvTimeoutEx(m_handle, buffer.data(), 100000, 0, 20), 0);
    // A second timeout must not lose the bytes kept by the first; the full payload still arrives
    // once the rest is written.
    EXPECT_EQ(qtcpc_RecvTimeoutEx(m_handle, buffer.data(), 100000, 0, 20), 0);
    WriteAll(m_peer, frame.data() + 60000, frame.size() - 60000);
    EXPECT_EQ(Receive(100000), payload);
}

TEST_F(QtcpcLink, DisconnectWakesABlockedReceiver)
{
    // Both the untimed and the timed receive must be ended by Disconnect.
    for (bool withLimit : {false, true}) {
        std::atomic<bool> started{false};
        std::atomic<int> result{100};
        std::thread receiver([&] {
            std::uint8_t buffer[64];
            started = true;
            result = withLimit ? qtcpc_RecvTimeout(m_handle, buffer, 64, 60) : qtcpc_Recv(m_handle, buffer, 64);
        });
        // started only means the thread has run; whether the receive is already blocked or begins
        // after the Disconnect, it must return below 0.
        while (!started) {
            std::this_thread::yield();
        }
        qtcpc_Disconnect(m_handle);
        receiver.join();
        EXPECT_LT(result.load(), 0);
        EXPECT_TRUE(SeesClosed(m_peer));
        std::uint8_t byte = 1;
        EXPECT_NE(qtcpc_Send(m_handle, &byte, 1), 1);

        // A fresh handle and peer serve the next iteration and TearDown.
        qtcpc_CloseSocket(&m_handle);
        close(m_peer);
        m_handle = qtcpc_CreateSocket();
        ASSERT_NE(qtcpc_Connect(m_handle, "127.0.0.1", m_listener.Port()), 0);
        m_peer = m_listener.Accept(5000);
        ASSERT_GE(m_peer, 0);
    }
}

std::size_t OpenDescriptors()
{
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        ++n;
    }
    // The iterator holds its own descriptor on /proc/self/fd, and that descriptor shows up in the
    // listing.
    return n - 1;  // the iterator's own
}

// Waits until the thread is blocked in the kernel (state S), or gives up after a while.
void WaitUntilSleeping(pid_t tid)
{
    const std::string statPath = "/proc/self/task/" + std::to_string(tid) + "/stat";
    // After 100,000 tries it returns without failing, and the test goes on regardless.
    for (int tries = 0; tries < 100000; ++tries) {
        std::ifstream stat(statPath);
        std::string line;
        std::getline(stat, line);
        std::size_t paren = line.rfind(')');
        // The state letter follows ") " after the thread name; rfind finds the last parenthesis,
        // since the name itself may contain one.
        if (paren != std::string::npos && paren + 2 < line.size() && line[paren + 2] == 'S') {
            return;
        }
        std::this_thread::yield();
    }
}

// Closing without a Disconnect first, while a receiver still waits: the receiver returns
// with an error, and the socket is released once it has let go.
TEST_F(QtcpcLink, CloseWhileAReceiverWaitsEndsItAndReleasesTheSocket)
{
    const std::size_t fdsBefore = OpenDescriptors();
    std::atomic<int> result{100};
    std::atomic<pid_t> tid{0};
    std::thread receiver([&] {
        std::uint8_t buffer[64];
        tid = gettid();
        result = qtcpc_Recv(m_handle, buffer, 64);
    });
    while (tid.load() == 0) {
        std::this_thread::yield();
    }
    // Waiting for the sleeping state makes it likely that the receiver is inside the blocking call
    // when the close happens.
    WaitUntilSleeping(tid.load());
    const std::uint32_t closed = m_handle;
    qtcpc_CloseSocket(&m_handle);
    m_handle = 0;
    receiver.join();
    EXPECT_LT(result.load(), 0);
    EXPECT_TRUE(SeesClosed(m_peer));
    // One fewer descriptor: the handle's socket is gone while the peer fd stays open.
    EXPECT_EQ(OpenDescriptors(), fdsBefore - 1);
    std::uint8_t buffer[8];
    // The old handle value must fail on both receive and send after release.
    EXPECT_LT(qtcpc_RecvTimeout(closed, buffer, 8, 0), 0);
    EXPECT_EQ(qtcpc_Send(closed, "x", 1), -1);
}

// name becomes the test name, length is the announced frame length, capacity is the receive buffer
// size, and trace is text expected in the log.
struct BadFrame {
    const char* name;
    std::uint32_t length;
    int capacity;
    const char* trace;
};

void PrintTo(const BadFrame& bad, std::ostream* os)
{
    *os << bad.name;
}

class QtcpcBadFrame : public QtcpcLink, public ::testing::WithParamInterface<BadFrame> {};

TEST_P(QtcpcBadFrame, EndsTheConnectionWithAnError)
{
    const BadFrame& bad = GetParam();
    LogCapture trace;
    // A good message first: the bad frame must not spoil what came before it.
    std::vector<std::uint8_t> bytes = Frame({'o', 'k'});
    std::vector<std::uint8_t> header = Header(bad.length);
    bytes.insert(bytes.end(), header.begin(), header.end());
    // At most 4096 payload bytes follow the bad header, so the receiver must reject the frame from
    // the header alone.
    std::vector<std::uint8_t> tail = Pattern(std::min<std::uint32_t>(bad.length, 4096), 1);
    bytes.insert(bytes.end(), tail.begin(), tail.end());
    WriteAll(m_peer, bytes.data(), bytes.size());

    // Guard bytes behind the capacity show nothing is written past it.
    std::vector<std::uint8_t> buffer(std::size_t(bad.capacity) + 64, 0xEE);
    // The good frame before the bad one is still delivered with its 2 bytes.
    ASSERT_EQ(qtcpc_RecvTimeout(m_handle, buffer.data(), bad.capacity, 10), 2);
    EXPECT_LT(qtcpc_RecvTimeout(m_handle, buffer.data(), bad.capacity, 10), 0);
    for (std::size_t i = std::size_t(bad.capacity); i < buffer.size(); ++i) {
        ASSERT_EQ(buffer[i], 0xEE) << "byte " << i;
    }
    EXPECT_TRUE(SeesClosed(m_peer));
    EXPECT_NE(trace.Text().find(bad.trace), std::string::npos) << trace.Text();
    // Ended for good: later receives and sends fail at once.
    EXPECT_LT(qtcpc_RecvTimeout(m_handle, buffer.data(), bad.capacity, 10), 0);
    EXPECT_NE(qtcpc_Send(m_handle, "x", 1), 1);
}

// The cases cover length 0, one byte over a 64-byte buffer, 65536 into 23, and kMaxMessage+1 with
// both a small buffer and a 17 MiB one, which shows the range check applies even when the buffer
// would fit; all-ones is the largest header value.
INSTANTIATE_TEST_SUITE_P(
    Frames, QtcpcBadFrame,
    ::testing::Values(BadFrame{"LengthZero", 0, 64, "frame length out of range (0)"},
                      BadFrame{"OneOverTheBuffer", 65, 64, "frame larger than the receive buffer (65)"},
                      BadFrame{"FarOverTheBuffer", 65536, 23, "frame larger than the receive buffer (65536)"},
                      BadFrame{"OneOverTheMaximum", qtcpc::kMaxMessage + 1, 64, "out of range (16777217)"},
                      BadFrame{"OverTheMaximumWithRoom", qtcpc::kMaxMessage + 1, 17 * 1024 * 1024,
                               "out of range (16777217)"},
                      BadFrame{"AllOnes", 0xFFFFFFFFu, 64, "out of range (4294967295)"}),
    [](const ::testing::TestParamInfo<BadFrame>& info) { return info.param.name; });

TEST_F(QtcpcLink, LargestMessageTravelsBothWays)
{
    std::vector<std::uint8_t> payload = Pattern(qtcpc::kMaxMessage, 11);
    std::vector<std::uint8_t> frame = Frame(payload);
    // 16 MiB cannot sit in the socket buffers, so the other side must drain concurrently on its
    // own thread.
    std::thread writer([&] { WriteAll(m_peer, frame.data(), frame.size()); });
    EXPECT_EQ(Receive(int(qtcpc::kMaxMessage)), payload);
    writer.join();

    std::vector<std::uint8_t> echoed;
    std::thread reader([&] { echoed = ReadExactly(m_peer, frame.size()); });
    EXPECT_EQ(qtcpc_Send(m_handle, payload.data(), int(payload.size())), int(payload.size()));
    reader.join();
    // Comparing with == inside EXPECT_TRUE means a failure does not print the 16 MiB vectors.
    EXPECT_TRUE(echoed == frame);
    // One byte more cannot be framed.
    payload.push_back(0);
    // 16,777,217 bytes is over kMaxMessage and must not be sent in full.
    EXPECT_NE(qtcpc_Send(m_handle, payload.data(), int(payload.size())), int(payload.size()));
}

TEST_F(QtcpcLink, PeerClosingEndsTheReceive)
{
    std::vector<std::uint8_t> frame = Frame(Pattern(10, 1));
    // 7 bytes are the header plus 3 of the 10 payload bytes; end of stream inside a frame must
    // give a negative result.
    WriteAll(m_peer, frame.data(), 7);  // cut inside the message
    shutdown(m_peer, SHUT_WR);
    std::uint8_t buffer[64];
    EXPECT_LT(qtcpc_RecvTimeout(m_handle, buffer, 64, 10), 0);
}

TEST_F(QtcpcLink, SendOnABrokenConnectionFails)
{
    // The peer resets the connection; once the client's socket knows, a send must fail.
    linger hard{1, 0};
    setsockopt(m_peer, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
    close(m_peer);
    m_peer = -1;
    std::uint8_t buffer[16];
    // The receive sees the reset first, so by the time of the send the client's socket already
    // knows the connection is broken.
    EXPECT_LT(qtcpc_RecvTimeout(m_handle, buffer, 16, 10), 0);
    EXPECT_NE(qtcpc_Send(m_handle, "abc", 3), 3);
}

TEST_F(QtcpcLink, SendAndReceiveOnOneHandleFromTwoThreads)
{
    // The peer echoes each frame back; one thread sends while another receives.
    constexpr int kCount = 2000;
    std::thread echo([&] {
        // dup gives the echo server its own descriptor, separate from m_peer, which TearDown
        // closes.
        qtcpc::FramedConnection server(dup(m_peer));
        std::vector<std::uint8_t> buffer(4096);
        for (int i = 0; i < kCount; ++i) {
            int n = server.Recv(buffer.data(), 4096, 10000);
            if (n <= 0 || server.Send(buffer.data(), n) != n) {
                break;
            }
        }
    });
    std::thread sender([&] {
        for (int i = 0; i < kCount; ++i) {
            // Message sizes cycle through 1 to 1500; e.g. i=1500 gives 1 byte again.
            std::vector<std::uint8_t> m = Pattern(std::size_t(1 + i % 1500), unsigned(i));
            ASSERT_EQ(qtcpc_Send(m_handle, m.data(), int(m.size())), int(m.size()));
        }
    });
    std::vector<std::uint8_t> buffer(4096);
    // The echo keeps the order, so the i-th receive must match the i-th message sent.
    for (int i = 0; i < kCount; ++i) {
        int n = qtcpc_RecvTimeout(m_handle, buffer.data(), 4096, 10);
        ASSERT_EQ(n, 1 + i % 1500);
        buffer.resize(std::size_t(n));
        ASSERT_EQ(buffer, Pattern(std::size_t(n), unsigned(i)));
        buffer.resize(4096);
    }
    sender.join();
    echo.join();
}

TEST(Qtcpc, ConnectToAClosedPortFails)
{
    // The listener is closed when this block ends, so the port it had usually has nothing
    // listening.
    std::uint16_t port;
    {
        qtcpc::Listener listener;
        ASSERT_TRUE(listener.Listen("127.0.0.1", 0));
        port = listener.Port();
    }
    qtcpc_Startup();
    // The loop tries a refused port, an unparsable string, an out-of-range octet and an empty
    // address.
    for (const char* address : {"127.0.0.1", "not an address", "256.1.1.1", ""}) {
        std::uint32_t handle = qtcpc_CreateSocket();
        ASSERT_NE(handle, 0u);
        EXPECT_EQ(qtcpc_Connect(handle, address, port), 0) << address;
        std::uint8_t buffer[8];
        // After a failed connect the handle cannot be used, but it can still be closed.
        EXPECT_LT(qtcpc_RecvTimeout(handle, buffer, 8, 0), 0);
        EXPECT_NE(qtcpc_Send(handle, "x", 1), 1);
        qtcpc_CloseSocket(&handle);
    }
    qtcpc_Cleanup();
}

TEST(Qtcpc, UnknownAndClosedHandlesFail)
{
    qtcpc_Startup();
    std::uint8_t buffer[8];
    // Handle 0 and a handle never created both fail.
    EXPECT_LT(qtcpc_Recv(0, buffer, 8), 0);
    EXPECT_LT(qtcpc_RecvTimeoutEx(12345678, buffer, 8, 0, 0), 0);
    EXPECT_EQ(qtcpc_Send(0, "x", 1), -1);
    std::uint32_t a = qtcpc_CreateSocket();
    std::uint32_t b = qtcpc_CreateSocket();
    EXPECT_NE(a, 0u);
    // Two creations give nonzero, distinct handles.
    EXPECT_NE(a, b);
    std::uint32_t closed = a;
    qtcpc_CloseSocket(&a);
    EXPECT_LT(qtcpc_RecvTimeout(closed, buffer, 8, 0), 0);
    qtcpc_Disconnect(closed);  // harmless on a released handle
    qtcpc_CloseSocket(&b);
    qtcpc_Cleanup();
}

TEST(Qtcpc, DisconnectedHandleDoesNotConnect)
{
    qtcpc::Listener listener;
    ASSERT_TRUE(listener.Listen("127.0.0.1", 0));
    qtcpc_Startup();
    std::uint32_t handle = qtcpc_CreateSocket();
    // A Disconnect before any connect makes the later connect fail even though a listener is
    // waiting.
    qtcpc_Disconnect(handle);
    EXPECT_EQ(qtcpc_Connect(handle, "127.0.0.1", listener.Port()), 0);
    qtcpc_CloseSocket(&handle);
    qtcpc_Cleanup();
}

TEST(Qtcpc, LastCleanupReleasesWhatIsLeftAndWakesReceivers)
{
    qtcpc::Listener listener;
    ASSERT_TRUE(listener.Listen("127.0.0.1", 0));
    qtcpc_Startup();
    // Two Startups: the first Cleanup leaves the library running and the send still succeeds; the
    // second ends the blocked receive and makes the send fail.
    qtcpc_Startup();
    std::uint32_t handle = qtcpc_CreateSocket();
    ASSERT_NE(qtcpc_Connect(handle, "127.0.0.1", listener.Port()), 0);
    int peer = listener.Accept(5000);
    ASSERT_GE(peer, 0);
    std::atomic<int> result{100};
    std::thread receiver([&] {
        std::uint8_t buffer[16];
        result = qtcpc_Recv(handle, buffer, 16);
    });
    qtcpc_Cleanup();  // another owner is still there
    EXPECT_EQ(qtcpc_Send(handle, "x", 1), 1);
    qtcpc_Cleanup();
    receiver.join();
    EXPECT_LT(result.load(), 0);
    EXPECT_EQ(qtcpc_Send(handle, "x", 1), -1);
    // This test has no fixture, so the peer fd is closed by hand; the handle is never closed and
    // is left to the last Cleanup.
    close(peer);
}

}  // namespace
