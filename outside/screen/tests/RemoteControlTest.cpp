// The screen-sharing session against the reference screen server over loopback: a sender
// over a synthetic screen, viewers that receive its pictures, input events travelling
// back to a recording injector, refusals and a lost link.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "outside/screen/IRemoteControlNotify.h"
#include "outside/screen/IScreenPlayTarget.h"
#include "outside/screen/RemoteControl.h"
#include "outside/screen/RemoteControlProtocol.h"
#include "outside/screen/ScreenFormat.h"
#include "outside/screen/SyntheticScreen.h"
#include "outside/screen/TileCodec.h"
#include "platform/qtcpc/FramedConnection.h"
#include "platform/qtcpc/Listener.h"
#include "testing/servers/screen/ScreenServer.h"
#include "outside/screen/tests/LinkProxy.h"
#include "testing/servers/screen/tests/ScreenClient.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
constexpr DWORD kPassword = 0x1003;
constexpr WORD kSender = 7, kViewer = 8, kLate = 9;

// Waits on the recorder's condition variable; the predicate runs under its lock.
class Waiter {
public:
    bool WaitFor(const std::function<bool()>& done, int timeoutMs = 15000)
    {
        std::unique_lock<std::mutex> lock(m_lock);
        return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), done);
    }

protected:
    std::mutex m_lock;
    std::condition_variable m_changed;
};

struct Report {
    int what;  // 0 login, 1 logout, 2 link, 3 control
    int value;
    int detail = 0;  // a control report's second value
    bool operator==(const Report&) const = default;
};

class Notify final : public IRemoteControlNotify, public Waiter {
public:
    void OnLogin(int result) override { Add({0, result}); }
    void OnLogout(int value) override { Add({1, value}); }
    void OnLinkStatus(int status, int) override { Add({2, status}); }
    void OnControlStatus(int status, int value) override { Add({3, status, value}); }
    bool WaitReport(Report r)
    {
        return WaitFor([&] { return std::find(m_reports.begin(), m_reports.end(), r) != m_reports.end(); });
    }
    bool Has(Report r)
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return std::find(m_reports.begin(), m_reports.end(), r) != m_reports.end();
    }
    std::vector<Report> Reports()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_reports;
    }

private:
    void Add(Report r)
    {
        {
            std::lock_guard<std::mutex> lock(m_lock);
            m_reports.push_back(r);
        }
        m_changed.notify_all();
    }
    std::vector<Report> m_reports;
};

class Target final : public IScreenPlayTarget, public Waiter {
public:
    void ClearScreen(COLORREF) override {}
    void PresentScreen(const BYTE* bgrx, int width, int height, int stride) override
    {
        {
            std::lock_guard<std::mutex> lock(m_lock);
            m_picture.Resize(width, height);
            m_sizes.push_back({width, height});
            for (int y = 0; y < height; ++y)
                std::memcpy(m_picture.Row(y), bgrx + static_cast<std::size_t>(y) * stride, m_picture.Stride());
            ++m_pictures;
        }
        m_changed.notify_all();
    }
    // Until the shown picture equals the screen's (X bytes left out).
    bool WaitSame(CSyntheticScreen& screen)
    {
        ScreenImage want;
        int w = 0, h = 0;
        screen.ScreenSize(w, h);
        screen.Grab(0, 0, w, h, want);
        return WaitFor([&] {
            if (m_picture.width != want.width || m_picture.height != want.height)
                return false;
            for (std::size_t i = 0; i < want.bgrx.size(); i += 4) {
                if (std::memcmp(&want.bgrx[i], &m_picture.bgrx[i], 3) != 0)
                    return false;
            }
            return true;
        });
    }
    bool WaitPictures(int n)
    {
        return WaitFor([&] { return m_pictures >= n; });
    }
    int Pictures()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_pictures;
    }

    // The size of every picture shown, in order.
    std::vector<std::pair<int, int>> Sizes()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_sizes;
    }

private:
    ScreenImage m_picture;
    int m_pictures = 0;
    std::vector<std::pair<int, int>> m_sizes;
};

struct Event {
    std::uint32_t message, wParam;
    int x, y;
    bool operator==(const Event&) const = default;
};

class Injector final : public IInputInjector, public Waiter {
public:
    void Inject(std::uint32_t message, std::uint32_t wParam, int x, int y) override
    {
        {
            std::lock_guard<std::mutex> lock(m_lock);
            m_events.push_back({message, wParam, x, y});
        }
        m_changed.notify_all();
    }
    bool WaitCount(std::size_t n)
    {
        return WaitFor([&] { return m_events.size() >= n; });
    }
    std::vector<Event> Events()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_events;
    }

private:
    std::vector<Event> m_events;
};

// Stands in for the screen server where a test needs to say what a server would never
// relay: it shows what the session itself refuses.
class ServerStub {
public:
    ServerStub() { EXPECT_TRUE(m_listener.Listen("127.0.0.1", 0)); }
    WORD Port() const { return m_listener.Port(); }
    // Takes the session's connection within waitMs and answers its login with that result.
    bool Accept(std::uint8_t result = kRcOk, int waitMs = 15000)
    {
        const int fd = m_listener.Accept(waitMs);
        if (fd < 0)
            return false;
        m_conn = std::make_unique<qtcpc::FramedConnection>(fd);
        if (Await(kRcLogin).empty())
            return false;
        Send(RcAnswer(kRcLoginAnswer, result));
        return true;
    }
    // Ends the session's link.
    void Drop() { m_conn.reset(); }
    // Until the session ends its link; false when it did not within 15 s.
    bool AwaitEnd()
    {
        std::vector<std::uint8_t> buffer(70000);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
        while (std::chrono::steady_clock::now() < deadline)
            if (m_conn->Recv(buffer.data(), static_cast<int>(buffer.size()), 100) < 0)
                return true;
        return false;
    }
    // The next message of that type from the session (others are passed over); empty
    // when none came within 15 s.
    std::vector<std::uint8_t> Await(std::uint8_t type)
    {
        std::vector<std::uint8_t> buffer(70000);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
        while (std::chrono::steady_clock::now() < deadline) {
            const int n = m_conn->Recv(buffer.data(), static_cast<int>(buffer.size()), 100);
            if (n < 0)
                break;
            if (n > 0 && buffer[0] == type) {
                buffer.resize(static_cast<std::size_t>(n));
                return buffer;
            }
        }
        return {};
    }
    void Send(const std::vector<std::uint8_t>& message)
    {
        EXPECT_EQ(m_conn->Send(message.data(), static_cast<int>(message.size())), static_cast<int>(message.size()));
    }

private:
    qtcpc::Listener m_listener;
    std::unique_ptr<qtcpc::FramedConnection> m_conn;
};

// A key record of an empty picture of that size.
std::vector<std::uint8_t> EmptyKeyRecord(int width, int height, std::uint16_t number)
{
    return {kScreenFormatVersion,
            static_cast<std::uint8_t>(width),
            static_cast<std::uint8_t>(width >> 8),
            static_cast<std::uint8_t>(height),
            static_cast<std::uint8_t>(height >> 8),
            static_cast<std::uint8_t>(number),
            static_cast<std::uint8_t>(number >> 8),
            0,
            0,
            0,
            0};
}

// A delta record that paints the first tile of a picture of that size grey.
std::vector<std::uint8_t> DeltaRecord(int width, int height, std::uint16_t number)
{
    ScreenImage picture;
    picture.Resize(width, height);
    std::fill(picture.bgrx.begin(), picture.bgrx.end(), 0x80);
    CTileCodec codec;
    std::vector<std::uint8_t> tile;
    const int w = std::min(width, kScreenTileSize), h = std::min(height, kScreenTileSize);
    const ScreenTileCoding coding = codec.Encode(picture, 0, 0, w, h, tile);
    std::vector<std::uint8_t> record = EmptyKeyRecord(width, height, number);
    record[9] = 1;  // one tile
    const std::uint8_t entry[] = {0,
                                  0,
                                  0,
                                  0,
                                  static_cast<std::uint8_t>(coding),
                                  static_cast<std::uint8_t>(tile.size()),
                                  static_cast<std::uint8_t>(tile.size() >> 8)};
    record.insert(record.end(), entry, entry + sizeof entry);
    record.insert(record.end(), tile.begin(), tile.end());
    return record;
}

// A picture with sharp edges and text-like detail, so every tile stays lossless.
void Paint(CSyntheticScreen& screen, std::uint32_t base)
{
    screen.Fill(0, 0, 320, 200, base);
    screen.Fill(10, 10, 100, 50, 0x00FF0000);
    screen.Fill(150, 90, 60, 70, 0x0000FF00);
    for (int x = 0; x < 320; x += 8)
        screen.Fill(x, 180, 4, 4, 0x00000000 | static_cast<std::uint32_t>(x));
}

class RemoteControlTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.Start(0));
        auto screenOwned = std::make_unique<CSyntheticScreen>(320, 200);
        screen = screenOwned.get();
        Paint(*screen, 0x00304050);
        auto injectorOwned = std::make_unique<Injector>();
        injector = injectorOwned.get();
        sender = std::make_unique<CRemoteControl>(std::move(screenOwned), std::move(injectorOwned));
    }
    void TearDown() override
    {
        for (auto* c : {sender.get(), viewer.get(), late.get()}) {
            if (c != nullptr)
                c->Logout();
        }
    }
    // Logs the sender in (at that port, else the server's) and has it send its whole screen.
    void StartSending(WORD port = 0)
    {
        ASSERT_TRUE(sender->Login("127.0.0.1", port != 0 ? port : server.Port(), kSender, kPassword, &senderNotify));
        ASSERT_TRUE(senderNotify.WaitReport({0, 0}));
        RECT none;
        ASSERT_TRUE(sender->StartSend(none, TRUE));
        sender->SetRate(2000000, 10000);
        ASSERT_TRUE(senderNotify.WaitReport({3, 3}));
    }
    // Lets the viewer steer once the server holds the grant: the grant travels on the
    // sender's link and the viewer's input on its own, and input that comes first is dropped.
    void Grant(WORD viewer)
    {
        sender->AllowInput(viewer, TRUE);
        ASSERT_TRUE(server.WaitFor([&] { return server.MaySteer(kSender, viewer); }));
    }
    // The viewer logs in and sees the sender's whole screen, ready to steer when allowed.
    void ViewWhole()
    {
        viewer = Viewer(kViewer, viewerNotify);
        ASSERT_TRUE(viewer->StartView(kSender, kPassword, &viewerTarget, 0, TRUE));
        ASSERT_TRUE(viewerTarget.WaitSame(*screen));
    }
    // The viewer sees the whole screen, is granted and types 'A' (and lets it go when asked):
    // once the sharer's screen has it, the viewer steers.
    void ViewerSteers(bool letGo)
    {
        StartSending();
        ViewWhole();
        Grant(kViewer);
        viewer->EnableControl(1);
        viewer->SendInput(kRcKeyDown, 'A', 0);
        if (letGo)
            viewer->SendInput(kRcKeyUp, 'A', 0);
        ASSERT_TRUE(injector->WaitCount(letGo ? 2 : 1));
    }
    // Another helper, logged in and granted now, views and types 'M' at that server: once
    // it reaches the screen, everything relayed before it has been played.
    void LateHelperTypes(CScreenServer& at)
    {
        late = std::make_unique<CRemoteControl>(nullptr, nullptr);
        ASSERT_TRUE(late->Login("127.0.0.1", at.Port(), kLate, kPassword, &lateNotify));
        ASSERT_TRUE(lateNotify.WaitReport({0, 0}));
        sender->AllowInput(kLate, TRUE);
        ASSERT_TRUE(at.WaitFor([&] { return at.MaySteer(kSender, kLate); }));
        ASSERT_TRUE(late->StartView(kSender, kPassword, &lateTarget, 0, TRUE));
        ASSERT_TRUE(lateTarget.WaitPictures(1));
        late->EnableControl(1);
        late->SendInput(kRcKeyDown, 'M', 0);
    }
    // A connection under the viewer's id views and types the Windows key; another helper's
    // 'M' then reaches the sharer's screen right after what it had played before, nothing
    // of the intruder's between.
    void TypesInVain(screentest::Client& intruder, std::vector<Event> played)
    {
        intruder.Send(RcView(kSender, kPassword));
        EXPECT_EQ(intruder.NextOf(kRcViewAnswer), RcAnswer(kRcViewAnswer, kRcOk));
        intruder.Send(RcInput(kRcKeyDown, 0x5B, 0));  // the Windows key
        intruder.Send(RcView(kSender, kPassword));    // a round trip: the server has handled the key
        EXPECT_EQ(intruder.NextOf(kRcViewAnswer), RcAnswer(kRcViewAnswer, kRcOk));
        ASSERT_NO_FATAL_FAILURE(LateHelperTypes(server));
        played.push_back({kRcKeyDown, 'M', 0, 0});
        ASSERT_TRUE(injector->WaitCount(played.size()));
        EXPECT_EQ(injector->Events(), played);
        EXPECT_FALSE(server.MaySteer(kSender, kViewer));
    }
    // The viewer logs in, is granted, views with that password and sees the whole screen,
    // and types that key: the sharer's screen has it.
    void ViewGrantedAndType(DWORD password, std::uint32_t key)
    {
        viewer = Viewer(kViewer, viewerNotify);
        Grant(kViewer);
        ASSERT_TRUE(viewer->StartView(kSender, password, &viewerTarget, 0, TRUE));
        ASSERT_TRUE(viewerTarget.WaitSame(*screen));
        viewer->EnableControl(1);
        viewer->SendInput(kRcKeyDown, key, 0);
        ASSERT_TRUE(injector->WaitCount(1));
    }
    std::unique_ptr<CRemoteControl> Viewer(WORD user, Notify& notify)
    {
        auto v = std::make_unique<CRemoteControl>(nullptr, nullptr);
        EXPECT_TRUE(v->Login("127.0.0.1", server.Port(), user, kPassword, &notify));
        EXPECT_TRUE(notify.WaitReport({0, 0}));
        return v;
    }

    CScreenServer server{kPassword};
    CSyntheticScreen* screen = nullptr;
    Injector* injector = nullptr;
    Notify senderNotify, viewerNotify, lateNotify;
    Target viewerTarget, lateTarget;
    std::unique_ptr<CRemoteControl> sender, viewer, late;
};

TEST_F(RemoteControlTest, ViewersSeeTheSendersScreenExactlyAndALateViewerStartsWhole)
{
    StartSending();
    viewer = Viewer(kViewer, viewerNotify);
    ASSERT_TRUE(viewer->StartView(kSender, kPassword, &viewerTarget, 0xDFB3A2, FALSE));
    EXPECT_TRUE(viewerTarget.WaitSame(*screen));

    // Only a change follows; the picture stays exact.
    screen->Fill(200, 20, 30, 30, 0x00FFFFFF);
    EXPECT_TRUE(viewerTarget.WaitSame(*screen));

    // A member who starts watching now is shown the whole screen, not only what changes.
    late = Viewer(kLate, lateNotify);
    ASSERT_TRUE(late->StartView(kSender, kPassword, &lateTarget, 0xDFB3A2, FALSE));
    EXPECT_TRUE(lateTarget.WaitSame(*screen));

    // After StopView nothing reaches the window any more.
    viewer->StopView(TRUE);
    const int shown = viewerTarget.Pictures();
    screen->Fill(0, 0, 50, 50, 0x00ABCDEF);
    EXPECT_TRUE(lateTarget.WaitSame(*screen));
    EXPECT_EQ(viewerTarget.Pictures(), shown);
}

// The whole picture that reaches a view while its window is hidden is shown once the
// window is: an unchanging screen sends nothing more after it.
TEST_F(RemoteControlTest, APictureThatCameWhileTheViewWasHiddenIsShownWhenItIs)
{
    ASSERT_TRUE(sender->Login("127.0.0.1", server.Port(), kSender, kPassword, &senderNotify));
    ASSERT_TRUE(senderNotify.WaitReport({0, 0}));
    RECT corner{0, 0, 64, 64};  // one record
    ASSERT_TRUE(sender->StartSend(corner, FALSE));
    sender->SetRate(0, 0);  // no whole picture on a timer
    ASSERT_TRUE(senderNotify.WaitReport({3, 3}));
    viewer = Viewer(kViewer, viewerNotify);
    viewer->ShowView(0);
    ASSERT_TRUE(viewer->StartView(kSender, kPassword, &viewerTarget, 0xDFB3A2, FALSE));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (viewer->PicturesDecoded() == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_EQ(viewer->PicturesDecoded(), 1);
    EXPECT_EQ(viewerTarget.Pictures(), 0);

    viewer->ShowView(5);
    ASSERT_TRUE(viewerTarget.WaitPictures(1));
    EXPECT_EQ(viewerTarget.Sizes(), (std::vector<std::pair<int, int>>{{64, 64}}));
}

TEST_F(RemoteControlTest, AWrongPasswordIsRefusedAtLoginAndWhenViewing)
{
    Notify wrong;
    CRemoteControl intruder(nullptr, nullptr);
    ASSERT_TRUE(intruder.Login("127.0.0.1", server.Port(), kViewer, kPassword + 1, &wrong));
    EXPECT_TRUE(wrong.WaitReport({0, kLoginRefused}));
    EXPECT_EQ(wrong.Reports()[0], (Report{0, kLoginRefused}));
    intruder.Logout();

    StartSending();
    viewer = Viewer(kViewer, viewerNotify);
    ASSERT_TRUE(viewer->StartView(kSender, kPassword + 1, &viewerTarget, 0, FALSE));
    // A member with the right password sees the screen; the one with the wrong one does not.
    late = Viewer(kLate, lateNotify);
    ASSERT_TRUE(late->StartView(kSender, kPassword, &lateTarget, 0, FALSE));
    EXPECT_TRUE(lateTarget.WaitSame(*screen));
    EXPECT_EQ(server.Viewers(kSender), 1);
    EXPECT_EQ(viewerTarget.Pictures(), 0);
}

TEST_F(RemoteControlTest, InputReachesTheSharersScreenOnlyWhileControlIsEnabled)
{
    StartSending();
    ViewWhole();
    Grant(kViewer);

    viewer->SendInput(kRcKeyDown, 'A', 0);  // not allowed yet
    viewer->EnableControl(1);
    viewer->SendInput(kRcKeyDown, 'B', 0);
    viewer->SendInput(kRcLButtonDown, 1, (40 << 16) | 30);
    ASSERT_TRUE(injector->WaitCount(2));
    viewer->EnableControl(0);
    viewer->SendInput(kRcKeyDown, 'C', 0);
    viewer->EnableControl(1);
    viewer->SendInput(kRcKeyUp, 'B', 0);
    ASSERT_TRUE(injector->WaitCount(3));
    const std::vector<Event> want = {{kRcKeyDown, 'B', 0, 0}, {kRcLButtonDown, 1, 30, 40}, {kRcKeyUp, 'B', 0, 0}};
    EXPECT_EQ(injector->Events(), want);
}

TEST_F(RemoteControlTest, WithAViewKeyOnlyItsHolderSeesAndSteersAndANewKeyDropsHim)
{
    // Remote assistance: the screen is for the one member the sharer accepted, not for
    // every member who knows the room's screen password.
    constexpr DWORD kKey = 0x6D2F9A11;
    sender->SetViewKey(kKey);
    StartSending();
    late = Viewer(kLate, lateNotify);
    Grant(kLate);
    ASSERT_TRUE(late->StartView(kSender, kPassword, &lateTarget, 0, TRUE));
    late->EnableControl(1);
    viewer = Viewer(kViewer, viewerNotify);
    Grant(kViewer);
    ASSERT_TRUE(viewer->StartView(kSender, kKey, &viewerTarget, 0, TRUE));
    ASSERT_TRUE(viewerTarget.WaitSame(*screen));
    EXPECT_EQ(server.Viewers(kSender), 1);
    late->SendInput(kRcKeyDown, 'X', 0);
    viewer->EnableControl(1);
    viewer->SendInput(kRcKeyDown, 'B', 0);
    ASSERT_TRUE(injector->WaitCount(1));
    EXPECT_EQ(injector->Events(), (std::vector<Event>{{kRcKeyDown, 'B', 0, 0}}));
    EXPECT_EQ(lateTarget.Pictures(), 0);

    // Another accepted member gets another key: the first one is out.
    sender->SetViewKey(kKey + 1);
    ASSERT_TRUE(server.WaitFor([&] { return server.Viewers(kSender) == 0; }));
    late->StopView(TRUE);
    ASSERT_TRUE(late->StartView(kSender, kKey + 1, &lateTarget, 0, TRUE));
    ASSERT_TRUE(lateTarget.WaitSame(*screen));
    viewer->SendInput(kRcKeyDown, 'Y', 0);
    late->EnableControl(1);
    late->SendInput(kRcKeyDown, 'C', 0);
    ASSERT_TRUE(injector->WaitCount(3));
    // The dropped viewer's held key was let go when he went.
    EXPECT_EQ(injector->Events(),
              (std::vector<Event>{{kRcKeyDown, 'B', 0, 0}, {kRcKeyUp, 'B', 0, 0}, {kRcKeyDown, 'C', 0, 0}}));
}

TEST_F(RemoteControlTest, MouseEventsLandInTheSentAreaOfTheScreen)
{
    ASSERT_TRUE(sender->Login("127.0.0.1", server.Port(), kSender, kPassword, &senderNotify));
    ASSERT_TRUE(senderNotify.WaitReport({0, 0}));
    RECT area;
    area.left = 100;
    area.top = 50;
    area.right = 300;
    area.bottom = 150;
    ASSERT_TRUE(sender->StartSend(area, FALSE));
    ASSERT_TRUE(senderNotify.WaitReport({3, 3}));
    viewer = Viewer(kViewer, viewerNotify);
    Grant(kViewer);
    ASSERT_TRUE(viewer->StartView(kSender, kPassword, &viewerTarget, 0, TRUE));
    ASSERT_TRUE(viewerTarget.WaitPictures(1));
    viewer->EnableControl(1);
    viewer->SendInput(kRcMouseMove, 0, (5 << 16) | 10);
    ASSERT_TRUE(injector->WaitCount(1));
    EXPECT_EQ(injector->Events()[0], (Event{kRcMouseMove, 0, 110, 55}));
}

TEST_F(RemoteControlTest, ALostLinkIsReportedAndTheViewResumesAfterTheReconnect)
{
    StartSending();
    viewer = Viewer(kViewer, viewerNotify);
    ASSERT_TRUE(viewer->StartView(kSender, kPassword, &viewerTarget, 0, FALSE));
    ASSERT_TRUE(viewerTarget.WaitSame(*screen));

    server.DropAll();
    EXPECT_TRUE(viewerNotify.WaitReport({2, 2}));  // view lost
    EXPECT_TRUE(viewerNotify.WaitReport({0, 1}));  // logged in again
    EXPECT_TRUE(viewerNotify.WaitReport({2, 1}));  // view link back: resume
    EXPECT_TRUE(senderNotify.WaitReport({0, 1}));
    ASSERT_TRUE(viewer->ResumeView());
    Paint(*screen, 0x00102030);
    EXPECT_TRUE(viewerTarget.WaitSame(*screen));
}

TEST_F(RemoteControlTest, NoServerIsReportedOnceAndTheSessionKeepsTrying)
{
    CScreenServer later{kPassword};
    ASSERT_TRUE(later.Start(0));
    const WORD port = later.Port();
    later.Stop();
    Notify notify;
    viewer = std::make_unique<CRemoteControl>(nullptr, nullptr);
    ASSERT_TRUE(viewer->Login("127.0.0.1", port, kViewer, kPassword, &notify));
    EXPECT_TRUE(notify.WaitReport({0, kLoginNoServer}));
    CScreenServer again{kPassword};
    if (!again.Start(port))
        GTEST_SKIP() << "the port was taken meanwhile";
    EXPECT_TRUE(notify.WaitReport({0, 0}));
    EXPECT_EQ(notify.Reports().size(), 2u);
    viewer->Logout();
}

// ---------------------------------------------------------------- a viewer who attacks

// A member who views the broadcast but was never given the right types and clicks: the
// server does not relay it, and the sharer's screen gets nothing of it.
TEST_F(RemoteControlTest, AViewerWithoutAGrantNeitherTypesNorClicks)
{
    StartSending();
    ViewWhole();
    Grant(kViewer);

    screentest::Client intruder(server.Port());
    intruder.Login(kLate, kPassword);
    intruder.Send(RcView(kSender, kPassword));
    EXPECT_EQ(intruder.Next(), RcAnswer(kRcViewAnswer, kRcOk));
    intruder.Send(RcInput(kRcKeyDown, 'R', 0));
    intruder.Send(RcInput(kRcLButtonDown, 1, (20 << 16) | 10));
    intruder.Send(RcInput(kRcLButtonUp, 1, (20 << 16) | 10));
    intruder.Send(RcView(kSender, kPassword));  // a round trip: the server has handled the above
    EXPECT_EQ(intruder.NextOf(kRcViewAnswer), RcAnswer(kRcViewAnswer, kRcOk));

    viewer->EnableControl(1);
    viewer->SendInput(kRcKeyDown, 'B', 0);
    ASSERT_TRUE(injector->WaitCount(1));
    EXPECT_EQ(injector->Events(), (std::vector<Event>{{kRcKeyDown, 'B', 0, 0}}));
}

// What the server would never relay, the session refuses itself: input from a viewer it
// did not allow, mouse points outside the picture last sent (no wrap through the 16-bit
// coordinates) and events that are neither keys nor the mouse.
TEST(RemoteControlStubTest, TheSharerDropsWhatItDidNotAllowAndPointsOutsideThePicture)
{
    ServerStub stub;
    Notify notify;
    auto screenOwned = std::make_unique<CSyntheticScreen>(320, 200);
    auto injectorOwned = std::make_unique<Injector>();
    Injector* injector = injectorOwned.get();
    CRemoteControl sharer(std::move(screenOwned), std::move(injectorOwned));
    ASSERT_TRUE(sharer.Login("127.0.0.1", stub.Port(), kSender, kPassword, &notify));
    ASSERT_TRUE(stub.Accept());
    RECT area{100, 50, 300, 150};  // 200 x 100
    ASSERT_TRUE(sharer.StartSend(area, FALSE));
    sharer.AllowInput(kViewer, TRUE);
    ASSERT_FALSE(stub.Await(kRcPublish).empty());
    stub.Send(RcAnswer(kRcPublishAnswer, kRcOk));
    EXPECT_EQ(stub.Await(kRcAllowInput), RcAllowInput(kViewer, true));
    ASSERT_FALSE(stub.Await(kRcScreen).empty());  // a picture has been sent

    stub.Send(RcInputFrom(kLate, kRcKeyDown, 'R', 0));
    stub.Send(RcInputFrom(kLate, kRcLButtonDown, 1, (5 << 16) | 5));
    const std::uint32_t outside[] = {(0u << 16) | 200, (100u << 16) | 0, 0xFFFFFFFFu, (0xFFFFu << 16) | 5,
                                     (5u << 16) | 0xFFFF};
    for (std::uint32_t at : outside)
        stub.Send(RcInputFrom(kViewer, kRcLButtonDown, 1, at));
    stub.Send(RcInputFrom(kViewer, 0x0112, 0xF060, 0));      // a system command, not input
    stub.Send(RcInputFrom(kViewer, kRcKeyDown, 0x1234, 0));  // not a virtual key
    stub.Send(RcInputFrom(kViewer, kRcLButtonDown, 1, (99u << 16) | 199));
    ASSERT_TRUE(injector->WaitCount(1));
    stub.Send(RcInputFrom(kLate, kRcKeyDown, 'S', 0));
    stub.Send(RcInputFrom(kViewer, kRcLButtonUp, 1, (99u << 16) | 199));
    ASSERT_TRUE(injector->WaitCount(2));
    EXPECT_EQ(injector->Events(), (std::vector<Event>{{kRcLButtonDown, 1, 299, 149}, {kRcLButtonUp, 1, 299, 149}}));
    sharer.Logout();
}

// The sharer ends a right when the server reports it ended (the viewer's link is gone):
// input under his id is dropped until the sharer allows him again. A report the server
// sent before it took a newer allow, crossing that allow on the way, leaves it standing.
TEST(RemoteControlStubTest, ARightReportedEndedSteersOnlyWhenAllowedAgain)
{
    ServerStub stub;
    Notify notify;
    auto injectorOwned = std::make_unique<Injector>();
    Injector* injector = injectorOwned.get();
    CRemoteControl sharer(std::make_unique<CSyntheticScreen>(320, 200), std::move(injectorOwned));
    ASSERT_TRUE(sharer.Login("127.0.0.1", stub.Port(), kSender, kPassword, &notify));
    ASSERT_TRUE(stub.Accept());
    ASSERT_TRUE(sharer.StartSend(RECT{}, TRUE));
    ASSERT_FALSE(stub.Await(kRcPublish).empty());
    stub.Send(RcAnswer(kRcPublishAnswer, kRcOk));
    ASSERT_FALSE(stub.Await(kRcScreen).empty());  // published: input is played
    for (const WORD viewer : {kViewer, kLate}) {
        sharer.AllowInput(viewer, TRUE);
        EXPECT_EQ(stub.Await(kRcAllowInput), RcAllowInput(viewer, true));
        stub.Send(RcAllowTaken(viewer, true));
    }

    stub.Send(RcInputFrom(kViewer, kRcKeyDown, 'A', 0));
    stub.Send(RcRightEnded(kViewer));
    stub.Send(RcInputFrom(kViewer, kRcKeyDown, 0x5B, 0));  // the Windows key
    stub.Send(RcInputFrom(kLate, kRcKeyDown, 'M', 0));     // played after the key was handled
    ASSERT_TRUE(injector->WaitCount(3));

    sharer.AllowInput(kViewer, TRUE);
    EXPECT_EQ(stub.Await(kRcAllowInput), RcAllowInput(kViewer, true));
    stub.Send(RcRightEnded(kViewer));  // an earlier connection's end, sent before the allow was taken
    stub.Send(RcAllowTaken(kViewer, true));
    stub.Send(RcInputFrom(kViewer, kRcKeyDown, 'B', 0));
    ASSERT_TRUE(injector->WaitCount(4));
    EXPECT_EQ(injector->Events(),
              (std::vector<Event>{
                  {kRcKeyDown, 'A', 0, 0}, {kRcKeyUp, 'A', 0, 0}, {kRcKeyDown, 'M', 0, 0}, {kRcKeyDown, 'B', 0, 0}}));
    sharer.Logout();
}

// A screen whose grabs fail for a while (as while the sender's frame moves).
class FailingScreen final : public IScreenSource {
public:
    explicit FailingScreen(std::unique_ptr<CSyntheticScreen> screen) : m_screen(std::move(screen)) {}
    bool ScreenSize(int& width, int& height) override { return m_screen->ScreenSize(width, height); }
    bool Grab(int left, int top, int width, int height, ScreenImage& out) override
    {
        ++grabs;
        return !failing && m_screen->Grab(left, top, width, height, out);
    }
    std::atomic<bool> failing{false};
    std::atomic<int> grabs{0};

private:
    std::unique_ptr<CSyntheticScreen> m_screen;
};

// A viewer's request for a whole picture that meets a capture that fails is answered by
// the next picture that goes, not lost with the failed one.
TEST(RemoteControlStubTest, AKeyRequestOutlivesAFailedCapture)
{
    ServerStub stub;
    Notify notify;
    auto screenOwned = std::make_unique<CSyntheticScreen>(320, 200);
    Paint(*screenOwned, 0x00304050);
    auto sourceOwned = std::make_unique<FailingScreen>(std::move(screenOwned));
    FailingScreen* source = sourceOwned.get();
    // The injector marks the moment the sharer's link thread has handled the request.
    std::atomic<int> grabsAtRequest{-1};
    class Marker final : public IInputInjector {
    public:
        Marker(FailingScreen& s, std::atomic<int>& at) : m_source(s), m_at(at) {}
        void Inject(std::uint32_t, std::uint32_t, int, int) override { m_at = m_source.grabs.load(); }

    private:
        FailingScreen& m_source;
        std::atomic<int>& m_at;
    };
    CRemoteControl sharer(std::move(sourceOwned), std::make_unique<Marker>(*source, grabsAtRequest));
    ASSERT_TRUE(sharer.Login("127.0.0.1", stub.Port(), kSender, kPassword, &notify));
    ASSERT_TRUE(stub.Accept());
    RECT none{};
    ASSERT_TRUE(sharer.StartSend(none, TRUE));
    sharer.SetRate(0, 0);  // no whole picture on a timer
    sharer.AllowInput(kViewer, TRUE);
    ASSERT_FALSE(stub.Await(kRcPublish).empty());
    stub.Send(RcAnswer(kRcPublishAnswer, kRcOk));
    ASSERT_FALSE(stub.Await(kRcScreen).empty());  // the first, whole picture

    source->failing = true;
    stub.Send(RcBare(kRcKeyRequest));
    stub.Send(RcInputFrom(kViewer, kRcKeyDown, 'K', 0));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while ((grabsAtRequest < 0 || source->grabs <= grabsAtRequest) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_GT(source->grabs.load(), grabsAtRequest.load());  // a capture failed after the request
    source->failing = false;

    const std::vector<std::uint8_t> next = stub.Await(kRcScreen);
    RcMessage message;
    ASSERT_TRUE(ParseRcMessage(next.data(), next.size(), message));
    EXPECT_EQ(message.recordId, kScreenRecordKey);
    sharer.Logout();
}

// Whatever a viewer holds pressed is let go when its control ends, however it ends: no
// Shift or mouse button stays down on the sharer's screen.
TEST_F(RemoteControlTest, KeysAndButtonsAViewerHoldsAreLetGoWhenItsControlEnds)
{
    struct Ending {
        const char* what;
        std::function<void(CRemoteControl& sharer, CRemoteControl& steerer)> end;
    };
    const std::vector<Ending> endings = {
        {"the right is revoked", [](CRemoteControl& s, CRemoteControl&) { s.AllowInput(kViewer, FALSE); }},
        {"the viewer stops viewing", [](CRemoteControl&, CRemoteControl& v) { v.StopView(TRUE); }},
        {"the viewer leaves", [](CRemoteControl&, CRemoteControl& v) { v.Logout(); }},
        {"sending stops", [](CRemoteControl& s, CRemoteControl&) { s.StopSend(); }},
        {"the sharer logs out", [](CRemoteControl& s, CRemoteControl&) { s.Logout(); }},
    };
    for (const Ending& ending : endings) {
        SCOPED_TRACE(ending.what);
        auto owned = std::make_unique<Injector>();
        Injector& played = *owned;
        CRemoteControl sharer(std::make_unique<CSyntheticScreen>(320, 200), std::move(owned));
        Notify sharerReports, steererReports;
        Target shown;
        ASSERT_TRUE(sharer.Login("127.0.0.1", server.Port(), kSender, kPassword, &sharerReports));
        ASSERT_TRUE(sharerReports.WaitReport({0, 0}));
        ASSERT_TRUE(sharer.StartSend(RECT{}, TRUE));
        ASSERT_TRUE(sharerReports.WaitReport({3, 3}));
        CRemoteControl steerer(nullptr, nullptr);
        ASSERT_TRUE(steerer.Login("127.0.0.1", server.Port(), kViewer, kPassword, &steererReports));
        ASSERT_TRUE(steererReports.WaitReport({0, 0}));
        sharer.AllowInput(kViewer, TRUE);
        ASSERT_TRUE(server.WaitFor([&] { return server.MaySteer(kSender, kViewer); }));
        ASSERT_TRUE(steerer.StartView(kSender, kPassword, &shown, 0, TRUE));
        ASSERT_TRUE(shown.WaitPictures(1));
        steerer.EnableControl(1);
        steerer.SendInput(kRcKeyDown, 0x10, 0);  // Shift
        steerer.SendInput(kRcKeyDown, 'Q', 0);
        steerer.SendInput(kRcKeyUp, 'Q', 0);
        steerer.SendInput(kRcLButtonDown, 1, (20 << 16) | 10);
        ASSERT_TRUE(played.WaitCount(4));
        ending.end(sharer, steerer);
        ASSERT_TRUE(played.WaitCount(6));
        const std::vector<Event> events = played.Events();
        EXPECT_EQ(events[4], (Event{kRcKeyUp, 0x10, 10, 20}));
        EXPECT_EQ(events[5], (Event{kRcLButtonUp, 0, 10, 20}));
        EXPECT_EQ(events.size(), 6u);
        steerer.Logout();
        sharer.Logout();
        ASSERT_TRUE(server.WaitFor([&] { return server.LoggedIn() == 0; }));
    }
}

// The allowed helper leaves; a connection that logs in under his id with the room's
// screen password views the screen but its keys never reach the sharer's machine.
TEST_F(RemoteControlTest, AConnectionUnderAGoneViewersIdDoesNotSteer)
{
    ASSERT_NO_FATAL_FAILURE(ViewerSteers(false));
    viewer->Logout();
    ASSERT_TRUE(injector->WaitCount(2));  // his 'A' let go: the sharer knows he is gone

    screentest::Client intruder(server.Port());
    intruder.Login(kViewer, kPassword);
    TypesInVain(intruder, {{kRcKeyDown, 'A', 0, 0}, {kRcKeyUp, 'A', 0, 0}});
}

// Whether the events end with a key-down of that virtual key.
bool LastIsKeyDown(const std::vector<Event>& events, std::uint32_t key)
{
    return !events.empty() && events.back() == Event{kRcKeyDown, key, 0, 0};
}

bool HasKeyDown(const std::vector<Event>& events, std::uint32_t key)
{
    return std::find(events.begin(), events.end(), Event{kRcKeyDown, key, 0, 0}) != events.end();
}

// The presenter ticks a member whose screen session is not in yet: the server has nobody
// to give the right to, the sharer is told it is not granted, and the member who logs in
// next under that id types in vain until the presenter grants it again.
TEST_F(RemoteControlTest, AnAllowBeforeTheViewersLoginIsRefusedAndTheSharerTold)
{
    StartSending();
    sender->AllowInput(kViewer, TRUE);
    EXPECT_TRUE(senderNotify.WaitReport({3, kControlRightEnded, kViewer}));
    EXPECT_FALSE(server.MaySteer(kSender, kViewer));

    ViewWhole();
    viewer->EnableControl(1);
    viewer->SendInput(kRcKeyDown, 0x5B, 0);  // the Windows key
    viewer->SendInput(kRcKeyUp, 0x5B, 0);
    // Another helper's key reaches the sharer after anything relayed before it.
    ASSERT_NO_FATAL_FAILURE(LateHelperTypes(server));
    ASSERT_TRUE(injector->WaitCount(1));
    EXPECT_EQ(injector->Events(), (std::vector<Event>{{kRcKeyDown, 'M', 0, 0}}));

    // One allow, now that he is there, lets him steer.
    Grant(kViewer);
    viewer->SendInput(kRcKeyDown, 'B', 0);
    ASSERT_TRUE(injector->WaitCount(2));
    EXPECT_TRUE(LastIsKeyDown(injector->Events(), 'B'));
}

// Only the viewer's link drops and comes back: his session takes its right back, and
// after ResumeView and EnableControl (what the windows do on "link back") his keys reach
// the sharer's screen. The sharer's link stayed; it hears of no ended right.
TEST_F(RemoteControlTest, TheViewersOwnLinkCutAndRestoredSteersAgain)
{
    ASSERT_NO_FATAL_FAILURE(ViewerSteers(true));

    server.CutLink(kViewer);
    ASSERT_TRUE(viewerNotify.WaitReport({2, 2}));  // view lost
    ASSERT_TRUE(viewerNotify.WaitReport({0, 1}));  // logged in again
    ASSERT_TRUE(viewerNotify.WaitReport({2, 1}));  // view link back
    ASSERT_TRUE(viewer->ResumeView());
    viewer->EnableControl(1);
    viewer->SendInput(kRcKeyDown, 'B', 0);
    ASSERT_TRUE(injector->WaitCount(3));
    EXPECT_TRUE(LastIsKeyDown(injector->Events(), 'B'));
    EXPECT_TRUE(server.MaySteer(kSender, kViewer));
    EXPECT_FALSE(senderNotify.Has({3, kControlRightEnded, kViewer}));
    EXPECT_FALSE(senderNotify.Has({0, 1}));
}

// Only the sharer's link drops and comes back: its session, taken back with the server's
// secret, still holds the rights it gave; the viewer steers on without a new grant.
TEST_F(RemoteControlTest, TheSharersOwnLinkCutAndRestoredKeepsItsGrants)
{
    ASSERT_NO_FATAL_FAILURE(ViewerSteers(false));

    server.CutLink(kSender);
    ASSERT_TRUE(senderNotify.WaitReport({0, 1}));
    ASSERT_TRUE(server.WaitFor([&] { return server.MaySteer(kSender, kViewer); }));
    viewer->SendInput(kRcKeyDown, 'B', 0);
    ASSERT_TRUE(injector->WaitCount(2));
    EXPECT_TRUE(LastIsKeyDown(injector->Events(), 'B'));
    EXPECT_FALSE(senderNotify.Has({3, kControlRightEnded, kViewer}));
}

// The viewer's link drops and, before he is back, a connection logs in under his id with
// the room's screen password: it gets a session of its own, without the right, and the
// sharer hears that the right ended.
TEST_F(RemoteControlTest, ANewLoginUnderTheViewersIdWhileHeIsAwayDoesNotSteer)
{
    StartSending();
    {
        // The viewer's program, which goes without logging out (its link drops).
        screentest::Client honest(server.Port());
        honest.Login(kViewer, kPassword);
        Grant(kViewer);
        honest.Send(RcView(kSender, kPassword));
        EXPECT_EQ(honest.NextOf(kRcViewAnswer), RcAnswer(kRcViewAnswer, kRcOk));
        honest.Send(RcInput(kRcKeyDown, 'A', 0));
        ASSERT_TRUE(injector->WaitCount(1));
    }
    ASSERT_TRUE(injector->WaitCount(2));  // his 'A' let go: he is no longer viewing

    screentest::Client intruder(server.Port());
    intruder.Login(kViewer, kPassword);
    EXPECT_TRUE(senderNotify.WaitReport({3, kControlRightEnded, kViewer}));
    TypesInVain(intruder, {{kRcKeyDown, 'A', 0, 0}, {kRcKeyUp, 'A', 0, 0}});
}

// The screen server restarts. A member polling fast logs in under the steering viewer's
// id, racing the viewer's own reconnection: whichever wins, no right is given again by
// id. The sharer hears that the right ended and sends no allow of its own; the Windows
// key the impostor types never reaches the screen. The presenter grants again.
TEST_F(RemoteControlTest, AfterAServerRestartNoRightGoesToWhoeverHoldsTheViewersId)
{
    ASSERT_NO_FATAL_FAILURE(ViewerSteers(true));

    const WORD port = server.Port();
    server.Stop();
    CScreenServer again{kPassword};
    if (!again.Start(port))
        GTEST_SKIP() << "the port was taken meanwhile";
    // The impostor tries every 20 ms until he is in, or the viewer was first.
    std::unique_ptr<screentest::Client> impostor;
    Bytes answer;
    for (int tries = 0; tries < 500 && answer.empty(); ++tries) {
        impostor = std::make_unique<screentest::Client>(port);
        if (impostor->Connected()) {
            impostor->Send(RcLogin(kViewer, kPassword));
            answer = impostor->Next();
        }
        if (answer.empty())
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_FALSE(answer.empty());
    const bool impostorIn = answer == RcAnswer(kRcLoginAnswer, kRcOk);
    SCOPED_TRACE(impostorIn ? "the impostor was first" : "the viewer was first");

    ASSERT_TRUE(senderNotify.WaitReport({0, 1}));
    EXPECT_TRUE(senderNotify.WaitReport({3, kControlRightEnded, kViewer}));
    if (impostorIn) {
        impostor->Send(RcView(kSender, kPassword));
        EXPECT_EQ(impostor->NextOf(kRcViewAnswer), RcAnswer(kRcViewAnswer, kRcOk));
        impostor->Send(RcInput(kRcKeyDown, 0x5B, 0));
        impostor->Send(RcInput(kRcKeyUp, 0x5B, 0));
        impostor->Send(RcView(kSender, kPassword));  // a round trip: the keys have been handled
        EXPECT_EQ(impostor->NextOf(kRcViewAnswer), RcAnswer(kRcViewAnswer, kRcOk));
    }
    EXPECT_FALSE(again.MaySteer(kSender, kViewer));

    // Another helper the presenter grants now is heard, after anything relayed before.
    ASSERT_NO_FATAL_FAILURE(LateHelperTypes(again));
    ASSERT_TRUE(injector->WaitCount(3));
    EXPECT_EQ(injector->Events(),
              (std::vector<Event>{{kRcKeyDown, 'A', 0, 0}, {kRcKeyUp, 'A', 0, 0}, {kRcKeyDown, 'M', 0, 0}}));
    EXPECT_FALSE(HasKeyDown(injector->Events(), 0x5B));
    late->Logout();
    sender->Logout();
    viewer->Logout();
}

// A second login under the sharer's user id is refused: no ghost publisher takes the
// helper's keys, and the sharer's viewer still sees and steers the real screen.
TEST_F(RemoteControlTest, ASecondLoginUnderTheSharersIdIsRefused)
{
    constexpr DWORD kKey = 0x51DE;
    sender->SetViewKey(kKey);
    StartSending();
    Notify ghostNotify;
    CRemoteControl ghost(std::make_unique<CSyntheticScreen>(64, 64), nullptr);
    ASSERT_TRUE(ghost.Login("127.0.0.1", server.Port(), kSender, kPassword, &ghostNotify));
    EXPECT_TRUE(ghostNotify.WaitReport({0, kLoginRefused}));
    ghost.Logout();

    ASSERT_NO_FATAL_FAILURE(ViewGrantedAndType(kKey, 'H'));
    EXPECT_EQ(injector->Events(), (std::vector<Event>{{kRcKeyDown, 'H', 0, 0}}));
    EXPECT_EQ(server.LoggedIn(), 2);
}

// A sender's tiny records cannot make the viewer hold a huge picture or allocate one
// again and again: pictures above 4096 x 4096 are not shown, and the size changes only
// so often; a refused change is followed by a request for a whole picture.
TEST(RemoteControlStubTest, PicturesAreBoundedAndTheirSizeChangesOnlySoOften)
{
    ServerStub stub;
    Notify notify;
    Target target;
    qv::ManualClock clock(1000);
    CRemoteControl viewer(nullptr, nullptr, &clock);
    ASSERT_TRUE(viewer.Login("127.0.0.1", stub.Port(), kViewer, kPassword, &notify));
    ASSERT_TRUE(stub.Accept());
    ASSERT_TRUE(notify.WaitReport({0, 0}));
    ASSERT_TRUE(viewer.StartView(kSender, kPassword, &target, 0, FALSE));
    EXPECT_EQ(stub.Await(kRcView), RcView(kSender, kPassword));
    stub.Send(RcAnswer(kRcViewAnswer, kRcOk));

    std::uint16_t number = 0;
    auto key = [&](int width, int height) {
        const auto record = EmptyKeyRecord(width, height, number++);
        stub.Send(RcScreenFrom(kSender, kScreenRecordKey, record.data(), static_cast<std::uint16_t>(record.size())));
    };
    key(4097, 16);
    key(16, 4097);
    key(8192, 8192);
    key(4096, 1);  // shown: within bounds
    key(10, 10);   // shown: the second change of the burst
    const std::uint16_t next = number;
    key(20, 20);                                   // refused: too soon
    const auto delta = DeltaRecord(10, 10, next);  // follows the 10 x 10 picture: shown
    stub.Send(RcScreenFrom(kSender, kScreenRecordDelta, delta.data(), static_cast<std::uint16_t>(delta.size())));
    ASSERT_TRUE(target.WaitPictures(3));
    clock.Advance(CScreenSizeGate::kRefillMs);
    // The refused change asks for a whole picture once another may come.
    EXPECT_EQ(stub.Await(kRcView), RcView(kSender, kPassword));
    key(20, 20);
    ASSERT_TRUE(target.WaitPictures(4));
    EXPECT_EQ(target.Sizes(), (std::vector<std::pair<int, int>>{{4096, 1}, {10, 10}, {10, 10}, {20, 20}}));
    viewer.Logout();
}

// The presenter announcing his broadcast again restarts the members' views; the gate of
// size changes lasts across views of the same sender, so ten restarts, each followed by
// two huge pictures of new sizes, still show no more changes than one burst (the clock
// stands still).
TEST(RemoteControlStubTest, ViewsOfTheSameSenderStartedAgainShareOneGate)
{
    ServerStub stub;
    Notify notify;
    Target target;
    qv::ManualClock clock(1000);
    // The viewer shares its own screen too: a key a steerer sends it, once played, shows
    // that everything the stub sent before it was handled.
    auto injectorOwned = std::make_unique<Injector>();
    Injector* injector = injectorOwned.get();
    CRemoteControl viewer(std::make_unique<CSyntheticScreen>(64, 64), std::move(injectorOwned), &clock);
    ASSERT_TRUE(viewer.Login("127.0.0.1", stub.Port(), kViewer, kPassword, &notify));
    ASSERT_TRUE(stub.Accept());
    ASSERT_TRUE(viewer.StartSend(RECT{}, TRUE));
    viewer.AllowInput(kLate, TRUE);
    ASSERT_FALSE(stub.Await(kRcPublish).empty());
    stub.Send(RcAnswer(kRcPublishAnswer, kRcOk));
    ASSERT_FALSE(stub.Await(kRcAllowInput).empty());

    std::uint16_t number = 0;
    auto key = [&](int width, int height) {
        const auto record = EmptyKeyRecord(width, height, number++);
        stub.Send(RcScreenFrom(kSender, kScreenRecordKey, record.data(), static_cast<std::uint16_t>(record.size())));
    };
    constexpr std::size_t kAnnouncements = 10;
    for (std::size_t i = 0; i < kAnnouncements; ++i) {
        ASSERT_TRUE(viewer.StartView(kSender, kPassword, &target, 0, FALSE));
        EXPECT_EQ(stub.Await(kRcView), RcView(kSender, kPassword));
        key(4096, 4096);
        key(2048, 2048);
        stub.Send(RcInputFrom(kLate, kRcKeyDown, 'A', 0));
        ASSERT_TRUE(injector->WaitCount(i + 1));
    }
    EXPECT_LE(target.Sizes().size(), static_cast<std::size_t>(CScreenSizeGate::kBurst));
    viewer.Logout();
}

}  // namespace

namespace {

// The sharer's link drops and, while he is away, another member's program logs in under
// his id with the room's screen password, sends its own screen and lets the sharer's
// helper steer. The helper is told his view ended: he sees none of its pictures and his
// keys never reach its screen. The sharer's program, back, reports the id taken at once,
// keeps trying quietly, and says so when it is in again. With a view key (remote
// assistance) and without (a broadcast).
class SharerIdTakenTest : public RemoteControlTest, public ::testing::WithParamInterface<DWORD> {};

TEST_P(SharerIdTakenTest, TheHelperNeitherSeesNorSteersTheNewSessionAndTheSharerIsTold)
{
    const DWORD key = GetParam();
    const DWORD viewWith = key != 0 ? key : kPassword;
    screentest::LinkProxy proxy(server.Port());
    sender->SetViewKey(key);
    ASSERT_NO_FATAL_FAILURE(StartSending(proxy.Port()));
    ASSERT_NO_FATAL_FAILURE(ViewGrantedAndType(viewWith, 'A'));

    proxy.Cut();
    ASSERT_TRUE(server.WaitFor([&] { return server.Waiting() == 1; }));
    auto otherScreen = std::make_unique<CSyntheticScreen>(320, 200);
    CSyntheticScreen* shown = otherScreen.get();
    Paint(*shown, 0x00A08060);
    auto typedOwned = std::make_unique<Injector>();
    Injector* typed = typedOwned.get();
    Notify otherNotify;
    CRemoteControl other(std::move(otherScreen), std::move(typedOwned));
    ASSERT_TRUE(other.Login("127.0.0.1", server.Port(), kSender, kPassword, &otherNotify));
    ASSERT_TRUE(otherNotify.WaitReport({0, 0}));
    EXPECT_TRUE(viewerNotify.WaitReport({2, 2}));  // his view ended
    const int decoded = viewer->PicturesDecoded();
    ASSERT_TRUE(other.StartSend(RECT{}, TRUE));
    ASSERT_TRUE(otherNotify.WaitReport({3, 3}));
    other.AllowInput(kViewer, TRUE);
    ASSERT_TRUE(server.WaitFor([&] { return server.MaySteer(kSender, kViewer); }));
    viewer->EnableControl(1);
    for (const char letter : {'P', 'A', 'S', 'S'})
        viewer->SendInput(kRcKeyDown, static_cast<WPARAM>(letter), 0);
    // A member the new session lets in sees its screen and steers it: what the helper sent
    // before has been handled by then.
    late = std::make_unique<CRemoteControl>(nullptr, nullptr);
    ASSERT_TRUE(late->Login("127.0.0.1", server.Port(), kLate, kPassword, &lateNotify));
    ASSERT_TRUE(lateNotify.WaitReport({0, 0}));
    other.AllowInput(kLate, TRUE);
    ASSERT_TRUE(server.WaitFor([&] { return server.MaySteer(kSender, kLate); }));
    ASSERT_TRUE(late->StartView(kSender, kPassword, &lateTarget, 0, TRUE));
    ASSERT_TRUE(lateTarget.WaitSame(*shown));
    late->EnableControl(1);
    late->SendInput(kRcKeyDown, 'M', 0);
    ASSERT_TRUE(typed->WaitCount(1));
    EXPECT_EQ(typed->Events(), (std::vector<Event>{{kRcKeyDown, 'M', 0, 0}}));
    EXPECT_EQ(viewer->PicturesDecoded(), decoded);

    proxy.Open();
    EXPECT_TRUE(senderNotify.WaitReport({0, kLoginIdTaken}));
    late->Logout();
    other.Logout();
    ASSERT_TRUE(senderNotify.WaitReport({0, 1}));
    EXPECT_TRUE(senderNotify.WaitReport({3, kControlRightEnded, kViewer}));
    const std::vector<Report> reports = senderNotify.Reports();
    EXPECT_EQ(std::count(reports.begin(), reports.end(), Report{0, kLoginIdTaken}), 1);
    // The helper views the sharer's new session again and sees his screen.
    ASSERT_TRUE(viewer->StartView(kSender, viewWith, &viewerTarget, 0, TRUE));
    EXPECT_TRUE(viewerTarget.WaitSame(*screen));
}

INSTANTIATE_TEST_SUITE_P(AssistanceAndBroadcast, SharerIdTakenTest, ::testing::Values(DWORD{0x5EC2E7}, DWORD{0}),
                         [](const auto& info) { return info.param != 0 ? "Assistance" : "Broadcast"; });

// After a lost link the server answers that another session holds the id: the session
// reports it once, then tries again after 0.5, 1, 2, 4, 8 and 8 s by its clock, never
// sooner, and reports being in again.
TEST(RemoteControlStubTest, AnIdTakenAfterALostLinkIsToldOnceAndTriedEverLessOften)
{
    qv::ManualClock clock(1000);
    ServerStub stub;
    Notify notify;
    CRemoteControl session(nullptr, nullptr, &clock);
    ASSERT_TRUE(session.Login("127.0.0.1", stub.Port(), kSender, kPassword, &notify));
    ASSERT_TRUE(stub.Accept());
    ASSERT_TRUE(notify.WaitReport({0, 0}));
    stub.Drop();
    ASSERT_TRUE(stub.Accept(kRcInUse));  // at once after the lost link
    ASSERT_TRUE(notify.WaitReport({0, kLoginIdTaken}));
    const std::vector<std::uint32_t> waits = {500, 1000, 2000, 4000, 8000, 8000};
    for (std::size_t i = 0; i < waits.size(); ++i) {
        SCOPED_TRACE(waits[i]);
        // The session has taken the answer when it lets the link go: its wait counts from then.
        ASSERT_TRUE(stub.AwaitEnd());
        clock.Advance(waits[i] - 1);
        EXPECT_FALSE(stub.Accept(kRcInUse, 300));  // not yet
        clock.Advance(1);
        ASSERT_TRUE(stub.Accept(i + 1 == waits.size() ? kRcOk : kRcInUse));
    }
    ASSERT_TRUE(notify.WaitReport({0, 1}));
    const std::vector<Report> reports = notify.Reports();
    EXPECT_EQ(std::count(reports.begin(), reports.end(), Report{0, kLoginIdTaken}), 1);
    session.Logout();
}

}  // namespace
