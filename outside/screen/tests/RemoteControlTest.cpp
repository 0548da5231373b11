// The screen-sharing session against the reference screen server over loopback: a sender
// over a synthetic screen, viewers that receive its pictures, input events travelling
// back to a recording injector, refusals and a lost link.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "outside/screen/IRemoteControlNotify.h"
#include "outside/screen/IScreenPlayTarget.h"
#include "outside/screen/RemoteControl.h"
#include "outside/screen/RemoteControlProtocol.h"
#include "outside/screen/SyntheticScreen.h"
#include "testing/servers/screen/ScreenServer.h"

namespace {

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
    bool operator==(const Report&) const = default;
};

class Notify final : public IRemoteControlNotify, public Waiter {
public:
    void OnLogin(int result) override { Add({0, result}); }
    void OnLogout(int value) override { Add({1, value}); }
    void OnLinkStatus(int status, int) override { Add({2, status}); }
    void OnControlStatus(int status, int) override { Add({3, status}); }
    bool WaitReport(Report r)
    {
        return WaitFor([&] { return std::find(m_reports.begin(), m_reports.end(), r) != m_reports.end(); });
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

private:
    ScreenImage m_picture;
    int m_pictures = 0;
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
    // Logs the sender in and has it send its whole screen.
    void StartSending()
    {
        ASSERT_TRUE(sender->Login("127.0.0.1", server.Port(), kSender, kPassword, &senderNotify));
        ASSERT_TRUE(senderNotify.WaitReport({0, 0}));
        RECT none;
        ASSERT_TRUE(sender->StartSend(none, TRUE));
        sender->SetRate(2000000, 10000);
        ASSERT_TRUE(senderNotify.WaitReport({3, 3}));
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
    ASSERT_TRUE(viewer->StartView(kSender, kPassword, static_cast<IScreenPlayTarget*>(&viewerTarget), 0xDFB3A2, FALSE));
    EXPECT_TRUE(viewerTarget.WaitSame(*screen));

    // Only a change follows; the picture stays exact.
    screen->Fill(200, 20, 30, 30, 0x00FFFFFF);
    EXPECT_TRUE(viewerTarget.WaitSame(*screen));

    // A member who starts watching now is shown the whole screen, not only what changes.
    late = Viewer(kLate, lateNotify);
    ASSERT_TRUE(late->StartView(kSender, kPassword, static_cast<IScreenPlayTarget*>(&lateTarget), 0xDFB3A2, FALSE));
    EXPECT_TRUE(lateTarget.WaitSame(*screen));

    // After StopView nothing reaches the window any more.
    viewer->StopView(TRUE);
    const int shown = viewerTarget.Pictures();
    screen->Fill(0, 0, 50, 50, 0x00ABCDEF);
    EXPECT_TRUE(lateTarget.WaitSame(*screen));
    EXPECT_EQ(viewerTarget.Pictures(), shown);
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
    ASSERT_TRUE(viewer->StartView(kSender, kPassword + 1, static_cast<IScreenPlayTarget*>(&viewerTarget), 0, FALSE));
    // A member with the right password sees the screen; the one with the wrong one does not.
    late = Viewer(kLate, lateNotify);
    ASSERT_TRUE(late->StartView(kSender, kPassword, static_cast<IScreenPlayTarget*>(&lateTarget), 0, FALSE));
    EXPECT_TRUE(lateTarget.WaitSame(*screen));
    EXPECT_EQ(server.Viewers(kSender), 1);
    EXPECT_EQ(viewerTarget.Pictures(), 0);
}

TEST_F(RemoteControlTest, InputReachesTheSharersScreenOnlyWhileControlIsEnabled)
{
    StartSending();
    sender->AllowInput(kViewer, TRUE);
    viewer = Viewer(kViewer, viewerNotify);
    ASSERT_TRUE(viewer->StartView(kSender, kPassword, static_cast<IScreenPlayTarget*>(&viewerTarget), 0, TRUE));
    ASSERT_TRUE(viewerTarget.WaitSame(*screen));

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
    const std::vector<Event> want = {
        {kRcKeyDown, 'B', 0, 0}, {kRcLButtonDown, 1, 30, 40}, {kRcKeyUp, 'B', 0, 0}};
    EXPECT_EQ(injector->Events(), want);
}

TEST_F(RemoteControlTest, WithAViewKeyOnlyItsHolderSeesAndSteersAndANewKeyDropsHim)
{
    // Remote assistance: the screen is for the one member the sharer accepted, not for
    // every member who knows the room's screen password.
    constexpr DWORD kKey = 0x6D2F9A11;
    sender->SetViewKey(kKey);
    StartSending();
    sender->AllowInput(kViewer, TRUE);
    sender->AllowInput(kLate, TRUE);
    late = Viewer(kLate, lateNotify);
    ASSERT_TRUE(late->StartView(kSender, kPassword, static_cast<IScreenPlayTarget*>(&lateTarget), 0, TRUE));
    late->EnableControl(1);
    viewer = Viewer(kViewer, viewerNotify);
    ASSERT_TRUE(viewer->StartView(kSender, kKey, static_cast<IScreenPlayTarget*>(&viewerTarget), 0, TRUE));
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
    ASSERT_TRUE(late->StartView(kSender, kKey + 1, static_cast<IScreenPlayTarget*>(&lateTarget), 0, TRUE));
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
    sender->AllowInput(kViewer, TRUE);
    ASSERT_TRUE(senderNotify.WaitReport({3, 3}));
    viewer = Viewer(kViewer, viewerNotify);
    ASSERT_TRUE(viewer->StartView(kSender, kPassword, static_cast<IScreenPlayTarget*>(&viewerTarget), 0, TRUE));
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
    ASSERT_TRUE(viewer->StartView(kSender, kPassword, static_cast<IScreenPlayTarget*>(&viewerTarget), 0, FALSE));
    ASSERT_TRUE(viewerTarget.WaitSame(*screen));

    server.DropAll();
    EXPECT_TRUE(viewerNotify.WaitReport({2, 2}));   // view lost
    EXPECT_TRUE(viewerNotify.WaitReport({0, 1}));   // logged in again
    EXPECT_TRUE(viewerNotify.WaitReport({2, 1}));   // view link back: resume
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

}  // namespace
