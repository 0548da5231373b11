// The reference media-stream server as the streaming library meets it: the bytes it
// answers and relays over loopback.

#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/qtcpc/qtcpc.h"
#include "streaming/StreamFormats.h"
#include "testing/servers/common/tests/ServerTestSupport.h"
#include "testing/servers/stream/StreamServer.h"

using namespace qvstream;

extern char** environ;

namespace {

constexpr DWORD kPassword = 1004;

// A member's link reduced to the protocol's bytes. capacity: the longest message it takes;
// a longer one ends its link, as it does a member's (its library reads into buffers of
// the server's kMaxMessage).
class Client {
public:
    explicit Client(WORD port, int capacity = 70000) : m_handle(qtcpc_CreateSocket()), m_capacity(capacity)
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
    // The next message; empty when none came within the time or the link ended.
    Bytes Next(int seconds = 10)
    {
        Bytes buffer(static_cast<std::size_t>(m_capacity));
        const int n = qtcpc_RecvTimeout(m_handle, buffer.data(), m_capacity, seconds);
        m_ended = m_ended || n < 0;
        buffer.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
        return buffer;
    }
    // Whether the link ends within 10 s with nothing more on it.
    bool Ended()
    {
        const Bytes more = Next();
        return more.empty() && m_ended;
    }
    // For a message the server may end the link on before it has all of it.
    void TrySend(const Bytes& m) { qtcpc_Send(m_handle, m.data(), static_cast<int>(m.size())); }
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
    const int m_capacity;
    bool m_connected = false;
    bool m_ended = false;
};

constexpr int kMemberCapacity = static_cast<int>(CStreamServer::kMaxMessage);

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
    // The login and the three messages taken before anyone watches.
    ASSERT_TRUE(server.WaitFor([&] { return server.Handled() >= 4; }));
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

Bytes Framed(const Bytes& message)
{
    Bytes framed{static_cast<BYTE>(message.size()), 0, 0, 0};
    framed.insert(framed.end(), message.begin(), message.end());
    return framed;
}

// A watcher that reads the answers to its login and its request and then never reads
// again, on a socket with a tiny receive window, so what the server sends it piles up in
// its queue.
class StalledWatcher {
public:
    explicit StalledWatcher(WORD port, WORD user = 5) : m_fd(servertest::ConnectRaw(port, 4096))
    {
        EXPECT_GE(m_fd, 0);
        for (const Bytes& m : {MakeHello(), MakeLogin(user, kPassword), MakeStartRecv(2, kPassword, true)}) {
            const Bytes framed = Framed(m);
            EXPECT_EQ(::send(m_fd, framed.data(), framed.size(), MSG_NOSIGNAL), static_cast<ssize_t>(framed.size()));
        }
        Bytes expected = Framed(MakeAnswer(CMD_RESPONSE_LOGIN_SCREEN_SERVER, CStreamServer::kLoginOk));
        const Bytes watching = Framed(MakeAnswer(CMD_RESPONSE_START_RECV_SCREEN_DATA, CStreamServer::kRequestOk));
        expected.insert(expected.end(), watching.begin(), watching.end());
        Bytes answers(expected.size());
        std::size_t have = 0;
        for (pollfd ready{m_fd, POLLIN, 0}; have < answers.size() && ::poll(&ready, 1, 10000) == 1;) {
            const ssize_t n = ::recv(m_fd, answers.data() + have, answers.size() - have, 0);
            if (n <= 0)
                break;
            have += static_cast<std::size_t>(n);
        }
        EXPECT_EQ(answers, expected);
    }
    ~StalledWatcher() { ::close(m_fd); }
    StalledWatcher(const StalledWatcher&) = delete;
    StalledWatcher& operator=(const StalledWatcher&) = delete;

private:
    int m_fd = -1;
};

}  // namespace

namespace {

// A member's login from a raw socket (from another loopback address, say): the answer's
// error code, -1 when none came.
int RawLogin(int fd, WORD user)
{
    for (const Bytes& m : {MakeHello(), MakeLogin(user, kPassword)}) {
        const Bytes framed = Framed(m);
        if (::send(fd, framed.data(), framed.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(framed.size()))
            return -1;
    }
    const Bytes ok = Framed(MakeAnswer(CMD_RESPONSE_LOGIN_SCREEN_SERVER, 0));
    Bytes answer(ok.size());
    std::size_t have = 0;
    for (pollfd ready{fd, POLLIN, 0}; have < answer.size() && ::poll(&ready, 1, 10000) == 1;) {
        const ssize_t n = ::recv(fd, answer.data() + have, answer.size() - have, 0);
        if (n <= 0)
            return -1;
        have += static_cast<std::size_t>(n);
    }
    if (have != answer.size() || !std::equal(ok.begin(), ok.begin() + 5, answer.begin()))
        return -1;
    return answer[5] | answer[6] << 8;
}

}  // namespace

// Logged-in members are capped per peer address and in all: a login beyond is refused with
// its own answer and a log line, and one that leaves makes room again.
TEST(StreamServerCaps, LoginsBeyondThePeerAndTheServerCapAreRefused)
{
    servertest::StderrCapture log;
    CStreamServer server(kPassword, CStreamServer::kQueueLimit, nullptr, 3, 5);
    ASSERT_TRUE(server.Start(0));
    struct Row {
        const char* from;
        WORD user;
        int answer;
    };
    const Row rows[] = {
        {"127.0.0.1", 10, CStreamServer::kLoginOk},         {"127.0.0.1", 11, CStreamServer::kLoginOk},
        {"127.0.0.1", 12, CStreamServer::kLoginOk},         {"127.0.0.1", 13, CStreamServer::kLoginServerFull},
        {"127.0.0.2", 20, CStreamServer::kLoginOk},         {"127.0.0.2", 21, CStreamServer::kLoginOk},
        {"127.0.0.3", 30, CStreamServer::kLoginServerFull},
    };
    std::vector<int> fds;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.user);
        fds.push_back(servertest::ConnectFrom(row.from, server.Port()));
        ASSERT_GE(fds.back(), 0);
        EXPECT_EQ(RawLogin(fds.back(), row.user), row.answer);
    }
    EXPECT_EQ(server.LoggedIn(), 5);
    EXPECT_TRUE(servertest::Eventually([&] {
        return log.Count("a login as member 13 refused, 3 members are logged in from its address (at most 3)") == 1 &&
               log.Count("a login as member 30 refused, 5 members are logged in in all (at most 5)") == 1;
    })) << log.Text();

    // One of the first peer's members leaves: its next login is taken.
    ::close(fds[0]);
    fds.erase(fds.begin());
    ASSERT_TRUE(server.WaitFor([&] { return server.LoggedIn() == 4; }));
    fds.push_back(servertest::ConnectFrom("127.0.0.1", server.Port()));
    EXPECT_EQ(RawLogin(fds.back(), 13), CStreamServer::kLoginOk);
    servertest::CloseAll(fds);
}

// 1,000 members logging in from one address: the server holds the threads of its cap.
TEST(StreamServerCaps, AThousandLoginsFromOnePeerHoldTheCapsThreads)
{
    CStreamServer server(kPassword);
    ASSERT_TRUE(server.Start(0));
    const int threads = servertest::Threads();
    std::vector<int> members;
    int refused = 0;
    for (int i = 0; i < 1000; ++i) {
        const int fd = servertest::ConnectRaw(server.Port());
        ASSERT_GE(fd, 0) << i;
        const int answer = RawLogin(fd, static_cast<WORD>(100 + i));
        if (answer == CStreamServer::kLoginOk) {
            members.push_back(fd);
        } else {
            ASSERT_EQ(answer, CStreamServer::kLoginServerFull) << i;
            ++refused;
            ::close(fd);
        }
    }
    EXPECT_EQ(static_cast<int>(members.size()), CStreamServer::kMaxLoginsPerPeer);
    EXPECT_EQ(server.LoggedIn(), CStreamServer::kMaxLoginsPerPeer);
    // Each member holds its session's thread and its send queue's; the refused ones go.
    EXPECT_TRUE(servertest::Eventually(
        [&] { return servertest::Threads() - threads <= 2 * CStreamServer::kMaxLoginsPerPeer + 4; }, 60000))
        << servertest::Threads() - threads;
    std::printf("1,000 logins from one address: %d logged in, %d refused, %d threads held\n",
                static_cast<int>(members.size()), refused, servertest::Threads() - threads);
    servertest::CloseAll(members);
}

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

namespace {

// A stream header message of exactly size bytes (a longer one than MakeStreamData makes).
Bytes HeaderOfSize(std::size_t size)
{
    Bytes message(size, 0x5A);
    message[0] = CMD_STREAM_DATA;
    message[1] = STREAM_KIND_HEADER;
    message[2] = 0x83;
    return message;
}

}  // namespace

// A second login under the id of a member who is logged in is refused: it is not told to
// send, and what it sends reaches no watcher and does not replace the kept header. Once
// the member has gone, the id is free again.
TEST_F(StreamServerTest, ASecondLoginUnderALiveIdIsRefusedAndItsHeaderNeverReachesWatchers)
{
    servertest::StderrCapture log;
    auto sharer = std::make_unique<Client>(server.Port());
    sharer->Login(2);
    sharer->Send(Header(1));
    Client watcher(server.Port(), kMemberCapacity);
    watcher.Login(3);
    watcher.Watch(2);
    EXPECT_EQ(watcher.Next(), Header(1));
    EXPECT_EQ(sharer->Next(), MakeStartStop(true));

    {
        Client ghost(server.Port());
        ghost.Login(2, CStreamServer::kLoginInUse);
        ghost.Send(Header(9));
        ghost.Send(Piece(99));
        // The start notice would have come with the answer.
        EXPECT_TRUE(ghost.Next(2).empty());
    }
    // The ghost's link has been read to its end: what it sent has been seen.
    ASSERT_TRUE(server.WaitFor([&] { return server.Connections() == 2; })) << server.Connections();
    EXPECT_EQ(log.Count("a second login as member 2 refused"), 1);
    sharer->Send(Piece(1));
    EXPECT_EQ(watcher.Next(), Piece(1));
    Client late(server.Port(), kMemberCapacity);
    late.Login(4);
    late.Watch(2);
    EXPECT_EQ(late.Next(), Header(1));
    EXPECT_EQ(server.LoggedIn(), 3);

    // Gone (the server may not have read the end of its link yet): the id is free.
    sharer.reset();
    Client again(server.Port());
    again.Login(2);
    EXPECT_EQ(again.Next(), MakeStartStop(true));
}

// A message longer than members take is refused, logged and never relayed or kept: its
// sender's link ends, the watchers keep theirs and see the sharer's next header when it
// is back. One of exactly the limit goes through.
TEST_F(StreamServerTest, AnOversizedHeaderIsRefusedAndWatchersKeepTheirLink)
{
    struct Row {
        std::size_t size;
        bool relayed;
        bool logged;  // longer ones the transport ends before the server sees their bytes
    };
    const Row rows[] = {{CStreamServer::kMaxMessage, true, false},
                        {CStreamServer::kMaxMessage + 1, false, true},
                        {64 * 1024, false, true},
                        {200 * 1024, false, false}};
    servertest::StderrCapture log;
    Client watcher(server.Port(), kMemberCapacity);
    watcher.Login(3);
    watcher.Watch(2);
    BYTE version = 1;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.size);
        Client sharer(server.Port());
        sharer.Login(2);
        EXPECT_EQ(sharer.Next(), MakeStartStop(true));
        sharer.Send(Header(version));
        EXPECT_EQ(watcher.Next(), Header(version));
        ++version;
        const std::string refusal = "sent a message of " + std::to_string(row.size) + " bytes, refused";
        const int logged = log.Count(refusal);
        sharer.TrySend(HeaderOfSize(row.size));
        if (row.relayed) {
            EXPECT_EQ(watcher.Next(), HeaderOfSize(row.size));
            sharer.Send(Piece(1));
            EXPECT_EQ(watcher.Next(), Piece(1));
            continue;
        }
        EXPECT_TRUE(sharer.Ended());
        ASSERT_TRUE(server.WaitFor([&] { return server.LoggedIn() == 1; }));
        if (row.logged) {
            EXPECT_TRUE(servertest::Eventually([&] { return log.Count(refusal) == logged + 1; }));
        }
        // Neither kept for a new watcher nor sent on: the watcher's next message is the
        // header of the sharer's next link.
        EXPECT_FALSE(server.HasHeader(2));
    }
    Client sharer(server.Port());
    sharer.Login(2);
    EXPECT_EQ(sharer.Next(), MakeStartStop(true));
    sharer.Send(Header(version));
    sharer.Send(Piece(7));
    EXPECT_EQ(watcher.Next(), Header(version));
    EXPECT_EQ(watcher.Next(), Piece(7));
    EXPECT_EQ(server.Watchers(2), 1);
}

namespace {

class StreamServerClockTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(server.Start(0)); }
    qv::ManualClock clock{5000};
    CStreamServer server{kPassword, CStreamServer::kQueueLimit, &clock};
};

}  // namespace

// 300 connections that never log in (a third of them saying hello and keeping alive):
// past a cap the oldest go at once, a member logs in and is served meanwhile, and after
// the login wait none of them is left: the threads and descriptors of the process are
// back where they were.
TEST_F(StreamServerClockTest, IdleConnectionsAreEndedAndTheirThreadsGo)
{
    const int threads = servertest::Threads();
    const int descriptors = servertest::OpenDescriptors();
    std::vector<int> idle = servertest::ConnectIdle(server.Port(), 300);
    ASSERT_EQ(idle.size(), 300u);
    for (std::size_t i = 0; i < idle.size(); i += 3) {
        const std::uint8_t hello[] = {2, 0, 0, 0, CMD_ACTIVE, STREAM_HELLO_BODY, 2, 0, 0, 0, CMD_ACTIVE, 0};
        ASSERT_EQ(::send(idle[i], hello, sizeof hello, MSG_NOSIGNAL), static_cast<ssize_t>(sizeof hello));
    }
    // Once the server has taken them all, all but the cap's newest have seen their end.
    const auto ended = [&] {
        int n = 0;
        for (int fd : idle) {
            std::uint8_t byte;
            const ssize_t got = ::recv(fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
            n += got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK) ? 1 : 0;
        }
        return n;
    };
    ASSERT_TRUE(servertest::Eventually([&] { return ended() >= 300 - CStreamServer::kMaxWaitingLogins; }, 60000))
        << ended();
    EXPECT_EQ(server.Connections(), CStreamServer::kMaxWaitingLogins);
    {
        Client member(server.Port());
        member.Login(1);
        member.Watch(2);
        EXPECT_LE(server.Connections(), CStreamServer::kMaxWaitingLogins + 1);
        clock.Advance(CStreamServer::kLoginWaitMs);
        ASSERT_TRUE(server.WaitFor([&] { return server.Connections() == 1; }, 30000)) << server.Connections();
        EXPECT_EQ(server.LoggedIn(), 1);
        for (int fd : idle) {
            pollfd ended{fd, POLLIN, 0};
            std::uint8_t byte;
            EXPECT_TRUE(::poll(&ended, 1, 10000) == 1 && ::recv(fd, &byte, 1, 0) <= 0);
        }
    }
    servertest::CloseAll(idle);
    EXPECT_TRUE(servertest::Eventually([&] { return servertest::OpenDescriptors() <= descriptors; }))
        << servertest::OpenDescriptors() << " descriptors, " << descriptors << " before";
    EXPECT_TRUE(servertest::Eventually([&] { return servertest::Threads() <= threads; }))
        << servertest::Threads() << " threads, " << threads << " before";
    EXPECT_TRUE(servertest::Eventually([&] { return server.SessionThreads() == 0; })) << server.SessionThreads();
}

namespace {

// qvstreamserver as the demo runs it, a process of its own, and what /proc tells of it.
class ServerProcess {
public:
    ServerProcess()
    {
        char logPath[] = "/tmp/qvstreamserver-logXXXXXX";
        const int logFd = ::mkstemp(logPath);
        m_logPath = logPath;
        int out[2];
        if (logFd < 0 || ::pipe(out) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&actions, logFd, STDERR_FILENO);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        const std::string program = QV_STREAMSERVER_PROGRAM;
        const std::string password = std::to_string(kPassword);
        char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>("0"), const_cast<char*>(password.c_str()),
                        nullptr};
        // The address sanitizer holds freed memory back on purpose (its quarantine) and
        // keeps its free pages unless told to give them back: without that, what the
        // server itself keeps shows.
        std::vector<std::string> env;
        for (char** e = environ; *e != nullptr; ++e)
            if (std::strncmp(*e, "ASAN_OPTIONS=", 13) != 0)
                env.emplace_back(*e);
        const char* asan = std::getenv("ASAN_OPTIONS");
        env.push_back(std::string("ASAN_OPTIONS=") + (asan != nullptr ? asan : "") +
                      ":quarantine_size_mb=0:allocator_release_to_os_interval_ms=500");
        std::vector<char*> envp;
        for (auto& e : env)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        if (posix_spawn(&m_pid, program.c_str(), &actions, nullptr, argv, envp.data()) != 0)
            m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        ::close(logFd);
        // First line: "qvstreamserver listening on 127.0.0.1:<port>"
        std::string line;
        char c;
        while (m_pid > 0 && ::read(out[0], &c, 1) == 1 && c != '\n')
            line += c;
        ::close(out[0]);
        const std::size_t colon = line.rfind(':');
        if (colon != std::string::npos)
            m_port = static_cast<WORD>(std::atoi(line.c_str() + colon + 1));
    }
    ~ServerProcess()
    {
        if (m_pid > 0) {
            ::kill(m_pid, SIGTERM);
            int status = 0;
            ::waitpid(m_pid, &status, 0);
        }
        std::remove(m_logPath.c_str());
    }
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    WORD Port() const { return m_port; }
    std::string Proc(const char* entry) const { return "/proc/" + std::to_string(m_pid) + "/" + entry; }
    int Threads() const { return servertest::CountEntries(Proc("task").c_str()); }
    int Descriptors() const { return servertest::CountEntries(Proc("fd").c_str()); }
    // Resident memory in MB: now, or its peak so far.
    long RssMb(const char* which = "VmRSS:") const
    {
        std::ifstream status(Proc("status"));
        std::string key;
        long kb = 0;
        while (status >> key) {
            if (key == which) {
                status >> kb;
                break;
            }
            status.ignore(1 << 16, '\n');
        }
        return kb / 1024;
    }
    std::string Log() const
    {
        std::ifstream in(m_logPath);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

private:
    pid_t m_pid = -1;
    WORD m_port = 0;
    std::string m_logPath;
};

}  // namespace

// 100 watchers that never read join a sharer, the sharer sends 12 MB, they leave: each is
// dropped once its queue is full, and when they have gone the server is back to its
// threads and descriptors, and (in a build without the address sanitizer, whose quarantine
// keeps what was freed for a while) its memory comes back to within 6 MB.
TEST(StreamServerProcess, NonReadingWatchersLeaveAndTheServerGivesItsMemoryBack)
{
    ServerProcess server;
    ASSERT_GT(server.Port(), 0);
    Client sharer(server.Port());
    sharer.Login(2);
    const int threads = server.Threads();
    const int descriptors = server.Descriptors();
    const long before = server.RssMb();

    constexpr int kWatchers = 100;
    {
        std::vector<std::unique_ptr<StalledWatcher>> watchers;
        for (int i = 0; i < kWatchers; ++i)
            watchers.push_back(std::make_unique<StalledWatcher>(server.Port(), static_cast<WORD>(10 + i)));
        EXPECT_EQ(sharer.Next(), MakeStartStop(true));
        // The stream at the pace the server takes it: 12 MB, more than a watcher's queue
        // and socket hold.
        sharer.Send(Header(1));
        for (int i = 0; i < 3000; ++i)
            sharer.Send(Piece(i, 4000));
        // A round trip: every piece has been handed to the watchers' queues.
        sharer.Send(MakeStartRecv(9, kPassword, true));
        Bytes answer = sharer.Next();
        while (answer == MakeStartStop(false))  // the last watcher was dropped meanwhile
            answer = sharer.Next();
        EXPECT_EQ(answer, MakeAnswer(CMD_RESPONSE_START_RECV_SCREEN_DATA, 0));
    }
    EXPECT_TRUE(servertest::Eventually([&] { return server.Threads() <= threads; }, 60000))
        << server.Threads() << " threads, " << threads << " before";
    EXPECT_TRUE(servertest::Eventually([&] { return server.Descriptors() <= descriptors; }, 60000))
        << server.Descriptors() << " descriptors, " << descriptors << " before";
    const long after = server.RssMb();
    std::printf("server memory: %ld MB before the watchers, %ld MB at most with them, %ld MB after they left\n", before,
                server.RssMb("VmHWM:"), after);
#if !defined(__SANITIZE_ADDRESS__)
    EXPECT_LE(after, before + 20);
#endif
    EXPECT_EQ(servertest::CountOf(server.Log(), "does not keep up with its stream and is dropped"), kWatchers);
}
