// The connection manager against the reference media-stream server over loopback:
// login, the sharer's start notice, stream data both ways, record copies, and what
// happens when the server drops every link or goes away and comes back.

#include "streaming/NetManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "platform/qtcpc/qtcpc.h"
#include "streaming/QVStream.h"
#include "streaming/StreamFormats.h"
#include "testing/servers/stream/StreamServer.h"

using namespace qvstream;

namespace {

constexpr DWORD kPassword = 1004;

// Everything the manager hands out, with a wait for a condition on it.
class Recorder : public IStreamNotify, public IStreamReceiver, public IStreamOwner {
public:
    void OnNetEvent(int event, int value) override
    {
        Add([&] { events.emplace_back(event, value); });
    }
    HRESULT Open(const BYTE* header, std::size_t length) override
    {
        Add([&] { headers.emplace_back(header, header + length); });
        return S_OK;
    }
    HRESULT OnData(const BYTE* data, std::size_t length) override
    {
        Add([&] { pieces.emplace_back(data, data + length); });
        return S_OK;
    }
    BOOL ForwardRecord(DWORD flag, const void* data, DWORD length) override
    {
        const BYTE* p = static_cast<const BYTE*>(data);
        Add([&] { records.emplace_back(flag, Bytes(p, p + length)); });
        return TRUE;
    }
    void SendHeaderAgain() override
    {
        Add([&] { ++headerResends; });
    }

    // Some conditions are the manager's own flags, which nothing here is told of: they
    // are looked at again every few milliseconds.
    template <class Pred>
    bool WaitFor(Pred pred, int ms = 15000)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        std::unique_lock<std::mutex> lock(mutex);
        while (!pred()) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            changed.wait_for(lock, std::chrono::milliseconds(5));
        }
        return true;
    }
    int Count(int event)
    {
        int n = 0;
        for (auto& e : events)
            n += e.first == event ? 1 : 0;
        return n;
    }

    std::mutex mutex;  // guards the lists
    std::condition_variable changed;
    std::vector<std::pair<int, int>> events;
    std::vector<Bytes> headers;
    std::vector<Bytes> pieces;
    std::vector<std::pair<DWORD, Bytes>> records;
    int headerResends = 0;

private:
    template <class F>
    void Add(F f)
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            f();
        }
        changed.notify_all();
    }
};

struct Member {
    explicit Member(int retryMs = 200) : net(&seen, static_cast<DWORD>(retryMs)) { net.Link(&seen, &seen); }
    Recorder seen;
    CNetManager net;
};

class NetManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        qtcpc_Startup();
        ASSERT_TRUE(server.Start(0));
    }
    void TearDown() override { qtcpc_Cleanup(); }
    void Join(Member& m, WORD user, DWORD password = kPassword)
    {
        ASSERT_TRUE(m.net.Connect("127.0.0.1", server.Port()));
        m.net.SetLogin(user, password);
    }
    CStreamServer server{kPassword};
};

Bytes Header(BYTE version)
{
    FormatBlock video{12, Bytes(92, version)};
    return MakeStreamHeader(version, nullptr, &video);
}

}  // namespace

TEST_F(NetManagerTest, LoginAnswersBecomeEvents)
{
    Member good, bad;
    Join(good, 2);
    Join(bad, 3, kPassword + 1);
    EXPECT_TRUE(good.seen.WaitFor([&] { return good.seen.Count(NET_EVENT_LOGIN_OK) == 1; }));
    EXPECT_TRUE(bad.seen.WaitFor([&] { return bad.seen.Count(NET_EVENT_LOGIN_FAILED) == 1; }));
    std::lock_guard<std::mutex> lock(bad.seen.mutex);
    EXPECT_EQ(bad.seen.events[0].second, CStreamServer::kLoginBadPassword);
    EXPECT_FALSE(bad.net.LoggedIn());
    // Connecting needs an address and a port.
    EXPECT_FALSE(bad.net.Connect(nullptr, 1));
    EXPECT_FALSE(bad.net.Connect("127.0.0.1", 0));
}

TEST_F(NetManagerTest, StreamFlowsFromSharerToWatcherWithRecordCopies)
{
    Member sharer, watcher;
    Join(sharer, 2);
    Join(watcher, 3);
    ASSERT_TRUE(sharer.seen.WaitFor([&] { return sharer.net.LoggedIn(); }));
    ASSERT_TRUE(watcher.seen.WaitFor([&] { return watcher.net.LoggedIn(); }));
    const Bytes header = Header(4);
    // Pieces are held back until someone watches; the header always goes.
    EXPECT_EQ(sharer.net.SendStreamData(STREAM_KIND_VIDEO, 4, header.data(), 10, TRUE, TRUE), FALSE);
    EXPECT_EQ(
        sharer.net.SendStreamData(STREAM_KIND_HEADER, 4, header.data(), static_cast<DWORD>(header.size()), TRUE, TRUE),
        TRUE);

    watcher.net.MarkReceiveRequested(true);
    EXPECT_TRUE(watcher.net.ReqStartRecMediaData(TRUE, 2, kPassword));
    ASSERT_TRUE(sharer.seen.WaitFor([&] { return sharer.net.SendAllowed(); }));
    ASSERT_TRUE(watcher.seen.WaitFor([&] { return watcher.seen.headers.size() == 1; }));
    const Bytes piece{1, 0, 10, 0, 4, 0, 0xAA, 0xBB, 0xCC, 0xDD};
    EXPECT_TRUE(sharer.net.SendStreamData(STREAM_KIND_VIDEO_KEY, 4, piece.data(), static_cast<DWORD>(piece.size()),
                                          TRUE, TRUE));
    ASSERT_TRUE(watcher.seen.WaitFor([&] { return watcher.seen.records.size() == 2; }));
    {
        std::lock_guard<std::mutex> lock(watcher.seen.mutex);
        EXPECT_EQ(watcher.seen.headers[0], header);
        EXPECT_EQ(watcher.seen.pieces[0], piece);
        // The first piece has a header copy in front of it.
        ASSERT_EQ(watcher.seen.records.size(), 2u);
        EXPECT_EQ(watcher.seen.records[0], std::make_pair(DWORD{1}, header));
        EXPECT_EQ(watcher.seen.records[1], std::make_pair(DWORD{0}, piece));
    }

    // A new header goes to the recording before the next piece, not with the next timed
    // copy.
    const Bytes next = Header(5);
    EXPECT_TRUE(
        sharer.net.SendStreamData(STREAM_KIND_HEADER, 5, next.data(), static_cast<DWORD>(next.size()), TRUE, TRUE));
    EXPECT_TRUE(sharer.net.SendStreamData(STREAM_KIND_VIDEO_KEY, 5, piece.data(), static_cast<DWORD>(piece.size()),
                                          TRUE, TRUE));
    // A piece is recorded after the receiver took it: wait for the record itself.
    const auto& records = watcher.seen.records;
    ASSERT_TRUE(watcher.seen.WaitFor([&] {
        return std::count_if(records.begin(), records.end(), [](const auto& r) { return r.first == 0; }) == 2;
    }));
    std::lock_guard<std::mutex> lock(watcher.seen.mutex);
    ASSERT_EQ(records.size(), 4u);
    EXPECT_EQ(records[2], std::make_pair(DWORD{1}, next));
}

// The server ends a link that brings anything before its login: a stream opened while
// the link is up but not logged in keeps its header until the login has gone, and the
// link stays.
TEST_F(NetManagerTest, AHeaderBeforeTheLoginWaitsForIt)
{
    Member sharer;
    ASSERT_TRUE(sharer.net.Connect("127.0.0.1", server.Port()));
    sharer.net.SetStreamOpen(true);
    ASSERT_TRUE(sharer.seen.WaitFor([&] { return sharer.net.LinkUp(); }));
    const Bytes header = Header(4);
    const auto sendHeader = [&] {
        return sharer.net.SendStreamData(STREAM_KIND_HEADER, 4, header.data(), static_cast<DWORD>(header.size()), TRUE,
                                         TRUE);
    };
    EXPECT_EQ(sendHeader(), FALSE);

    sharer.net.SetLogin(2, kPassword);
    ASSERT_TRUE(sharer.seen.WaitFor([&] { return sharer.seen.Count(NET_EVENT_LOGIN_OK) == 1; }));
    EXPECT_EQ(sendHeader(), TRUE);
    EXPECT_TRUE(server.WaitFor([&] { return server.HasHeader(2); }));
    std::lock_guard<std::mutex> lock(sharer.seen.mutex);
    EXPECT_EQ(sharer.seen.headerResends, 1);
    EXPECT_EQ(sharer.seen.Count(NET_EVENT_DISCONNECTED), 0);
}

TEST_F(NetManagerTest, DroppedLinksReconnectLogInAgainAndAskAgain)
{
    Member sharer, watcher;
    Join(sharer, 2);
    Join(watcher, 3);
    ASSERT_TRUE(sharer.seen.WaitFor([&] { return sharer.net.LoggedIn(); }));
    ASSERT_TRUE(watcher.seen.WaitFor([&] { return watcher.net.LoggedIn(); }));
    sharer.net.SetStreamOpen(true);
    watcher.net.MarkReceiveRequested(true);
    watcher.net.ReqStartRecMediaData(TRUE, 2, kPassword);
    ASSERT_TRUE(sharer.seen.WaitFor([&] { return sharer.net.SendAllowed(); }));

    server.DropAll();
    for (Member* m : {&sharer, &watcher}) {
        EXPECT_TRUE(m->seen.WaitFor(
            [&] { return m->seen.Count(NET_EVENT_DISCONNECTED) == 1 && m->seen.Count(NET_EVENT_RELOGIN_OK) == 1; }));
        std::lock_guard<std::mutex> lock(m->seen.mutex);
        // Lost, a reconnection due (unless the new link was up before the manager looked),
        // logged in again: in that order.
        ASSERT_GE(m->seen.events.size(), 3u);
        EXPECT_EQ(m->seen.events[1], std::make_pair(NET_EVENT_DISCONNECTED, 0));
        for (std::size_t i = 2; i + 1 < m->seen.events.size(); ++i)
            EXPECT_EQ(m->seen.events[i], std::make_pair(NET_EVENT_RECONNECTING, 2));
        EXPECT_EQ(m->seen.events.back(), std::make_pair(NET_EVENT_RELOGIN_OK, 0));
    }
    EXPECT_EQ(sharer.seen.headerResends, 1);
    // The watcher asked for the stream again, so the sharer is told to send once more.
    EXPECT_TRUE(sharer.seen.WaitFor([&] { return sharer.net.SendAllowed(); }));
    EXPECT_TRUE(server.WaitFor([&] { return server.Watchers(2) == 1; }));
}

TEST_F(NetManagerTest, ServerRestartIsSurvived)
{
    Member watcher;
    Join(watcher, 3);
    watcher.net.MarkReceiveRequested(true);
    ASSERT_TRUE(watcher.seen.WaitFor([&] { return watcher.net.LoggedIn(); }));
    watcher.net.ReqStartRecMediaData(TRUE, 2, kPassword);
    const WORD port = server.Port();
    server.Stop();
    ASSERT_TRUE(watcher.seen.WaitFor([&] { return watcher.seen.Count(NET_EVENT_DISCONNECTED) == 1; }));
    CStreamServer again(kPassword);
    ASSERT_TRUE(again.Start(port));
    EXPECT_TRUE(watcher.seen.WaitFor([&] { return watcher.seen.Count(NET_EVENT_RELOGIN_OK) == 1; }));
    EXPECT_TRUE(again.WaitFor([&] { return again.Watchers(2) == 1; }));
    watcher.net.Disconnect();
}
