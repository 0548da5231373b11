// The layout chooser on a real X server (a private Xvfb, no window manager), worked as a
// user works it: a fresh client's presenter, with a member beside her, presses the control
// panel's button with the mouse and clicks an item of the chooser the moment it is on the
// screen, or a little later, pressing and letting go as a hand does. Every such first
// click takes effect, on either page, in either language. A user who rests the pointer on
// the chooser while finding the item keeps it on the screen as long as it takes; once
// the pointer has left it, or when nobody touches it, it applies the marked item and
// goes as it always did.

#include <gtest/gtest.h>

#include <QCursor>
#include <QElapsedTimer>
#include <QWindow>
#include <cstdint>
#include <functional>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include "client/panels/CommandIds.h"
#include "client/panels/DlgControlPanel.h"
#include "client/panels/DlgLayoutPopup.h"
#include "client/panels/ICommandTarget.h"
#include "client/tests/MainTestEnv.h"
#include "client/tests/x11/X11TestEnv.h"
#include "client/video/LayoutState.h"
#include "common/ui/SkinButton.h"

namespace {

using namespace maintest;

constexpr int kScreenWidth = 1600, kScreenHeight = 900;
constexpr int kRounds = 8;

[[maybe_unused]] const bool g_environment = x11test::AddXServer(kScreenWidth, kScreenHeight);

// The pointer of the X server, moved and clicked as a user's mouse is (XTEST).
class Mouse {
public:
    Mouse() : m_c(xcb_connect(x11test::Display().c_str(), nullptr)) {}
    ~Mouse() { xcb_disconnect(m_c); }

    // Moves there and nothing more.
    void Move(const QPoint& at)
    {
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(m_c)).data->root;
        xcb_test_fake_input(m_c, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, root, static_cast<std::int16_t>(at.x()),
                            static_cast<std::int16_t>(at.y()), 0);
        x11test::Sync(m_c);
    }
    // Moves there, then presses and lets go; pauseMs (X server time) after the move and
    // again before letting go, as a hand does.
    void Click(const QPoint& at, std::uint32_t pauseMs = 0)
    {
        Move(at);
        xcb_test_fake_input(m_c, XCB_BUTTON_PRESS, 1, pauseMs, XCB_NONE, 0, 0, 0);
        xcb_test_fake_input(m_c, XCB_BUTTON_RELEASE, 1, pauseMs, XCB_NONE, 0, 0, 0);
        x11test::Sync(m_c);
    }
    // Where the X server shows the widget's middle; null when its window is not viewable.
    QPoint ShownCentre(QWidget* widget)
    {
        const xcb_window_t window = static_cast<xcb_window_t>(widget->window()->winId());
        auto* attributes = xcb_get_window_attributes_reply(m_c, xcb_get_window_attributes(m_c, window), nullptr);
        const bool viewable = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
        std::free(attributes);
        if (!viewable)
            return {};
        const QPoint inWindow = widget->mapTo(widget->window(), widget->rect().center());
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(m_c)).data->root;
        auto* at = xcb_translate_coordinates_reply(
            m_c,
            xcb_translate_coordinates(m_c, window, root, static_cast<std::int16_t>(inWindow.x()),
                                      static_cast<std::int16_t>(inWindow.y())),
            nullptr);
        const QPoint shown = at ? QPoint(at->dst_x, at->dst_y) : QPoint();
        std::free(at);
        return shown;
    }

private:
    xcb_connection_t* m_c;
};

// The commands the chooser sends, passed on to the main window.
class CommandLog final : public ICommandTarget {
public:
    explicit CommandLog(ICommandTarget& next) : m_next(next) {}
    void OnCommand(UINT id, UINT code) override
    {
        ids.push_back(id);
        m_next.OnCommand(id, code);
    }
    std::vector<UINT> ids;

private:
    ICommandTarget& m_next;
};

class ChooserX11 : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override
    {
        if (!x11test::SkipReason().empty())
            GTEST_SKIP() << x11test::SkipReason();
    }

    // Alice, fresh, logged in, chair and presenter, her window on the screen.
    void FreshPresenter()
    {
        alice = LoginFrame(servers, "alice", "secret1");
        ASSERT_NE(alice, nullptr);
        TakeChair(*alice);
        ASSERT_TRUE(WaitUntil([&] { return alice->HasManageRight() != FALSE; }));
        alice->OnCommand(ID_MENU_PRE, 0);
        ASSERT_TRUE(WaitUntil([&] {
            return alice->GetMyLeadingStatus() == 2 && alice->LayoutPopup() != nullptr &&
                   alice->windowHandle()->isExposed();
        }));
        // Bob beside her, who joins while she presents.
        bob = LoginFrame(servers, "bob", "secret2");
        ASSERT_NE(bob, nullptr);
        alice->setGeometry(0, 0, 1000, 900);
        bob->setGeometry(1000, 0, 600, 900);
        ASSERT_TRUE(WaitUntil([&] { return alice->FindUser(bob->GetMyUserID()) != nullptr; }));
    }

    // Opens the chooser with the control panel's button (the mouse, on the X server); true
    // once it is on the screen, item then being where the X server shows the middle of
    // the item of id.
    bool Open(int panelButton, UINT id, QPoint& item)
    {
        QWidget* button = alice->ControlPanel()->Button(panelButton);
        QPoint at;
        if (!WaitUntil([&] { return !(at = mouse.ShownCentre(button)).isNull(); }, 5000))
            return false;
        mouse.Click(at);
        CDlgLayoutPopup* chooser = alice->LayoutPopup();
        return WaitUntil(
            [&] { return chooser->isVisible() && !(item = mouse.ShownCentre(chooser->Button(id))).isNull(); }, 5000);
    }

    // Opens the chooser and clicks the item of id as soon as it is on the screen; true once
    // done() holds, false when it did not within 8 s (longer than the chooser's own 5 s).
    bool OpenAndClick(int panelButton, UINT id, const std::function<bool()>& done, std::uint32_t pauseMs = 0)
    {
        QPoint item;
        if (!Open(panelButton, id, item))
            return false;
        mouse.Click(item, pauseMs);
        return WaitUntil([&] { return !alice->LayoutPopup()->isVisible() && done(); }, 8000);
    }

    // Far from the chooser in the middle of the screen.
    static QPoint Away() { return {5, 5}; }

    ClientDir dir{GetParam()};
    logintest::MessageCapture messages;
    Servers servers{{{"alice", "secret1"}, {"bob", "secret2"}}, 1};
    Mouse mouse;
    std::unique_ptr<QMainFrame> alice, bob;
};

TEST_P(ChooserX11, AFreshClientsFirstClickOnAnItemTakesEffect)
{
    int lostDocument = 0, lostLayout = 0;
    for (int round = 0; round < kRounds; ++round) {
        ASSERT_NO_FATAL_FAILURE(FreshPresenter());
        ASSERT_EQ(alice->MainDisplay(), kShowVideo);
        const std::uint32_t pause = static_cast<std::uint32_t>(round % 4) * 60;
        // The main-display page: the document as main display.
        if (!OpenAndClick(
                CDlgControlPanel::kMainDisplay, ID_MENU_MAINDOC,
                [&] { return alice->MainDisplay() == kShowWhiteboard; }, pause)) {
            ++lostDocument;
        }
        // Then, the first time, the layout page: four windows (five when it has four).
        const int layout = alice->LayoutId() == 1 ? 2 : 1;
        if (!OpenAndClick(
                CDlgControlPanel::kWindowLayout, CDlgLayoutPopup::kFirstLayoutId + layout,
                [&] { return alice->LayoutId() == layout; }, pause)) {
            ++lostLayout;
        }
        bob.reset();
        alice.reset();
    }
    RecordProperty("first_clicks", 2 * kRounds);
    RecordProperty("lost", lostDocument + lostLayout);
    EXPECT_EQ(lostDocument, 0) << "of " << kRounds << " first clicks on the document item";
    EXPECT_EQ(lostLayout, 0) << "of " << kRounds << " first clicks on a layout item";
}

// Longer than the chooser's own delay: the user still looking for the item.
constexpr int kHoldMs = 6000;
constexpr int kHeldRounds = 3;

TEST_P(ChooserX11, APointerRestingOnTheChooserKeepsItUntilTheClick)
{
    int lost = 0;
    for (int round = 0; round < kHeldRounds; ++round) {
        ASSERT_NO_FATAL_FAILURE(FreshPresenter());
        CDlgLayoutPopup* chooser = alice->LayoutPopup();
        CommandLog log(*alice);
        chooser->SetCommandTarget(&log);
        QPoint item;
        ASSERT_TRUE(Open(CDlgControlPanel::kMainDisplay, ID_MENU_MAINDOC, item));
        mouse.Move(item);
        // Found after kHoldMs: the chooser must still be there to take the click.
        const bool gone = WaitUntil([&] { return !chooser->isVisible(); }, kHoldMs);
        mouse.Click(item);
        if (gone || !WaitUntil([&] { return !chooser->isVisible() && alice->MainDisplay() == kShowWhiteboard; }, 8000))
            ++lost;
        else
            EXPECT_EQ(log.ids, std::vector<UINT>{ID_MENU_MAINDOC});
        chooser->SetCommandTarget(nullptr);
        bob.reset();
        alice.reset();
    }
    RecordProperty("held_clicks", kHeldRounds);
    RecordProperty("lost", lost);
    EXPECT_EQ(lost, 0) << "of " << kHeldRounds << " clicks after the pointer rested " << kHoldMs
                       << " ms on the chooser";
}

TEST_P(ChooserX11, UntouchedOrLeftTheChooserAppliesTheMarkedItemAndGoes)
{
    struct Row {
        const char* name;
        int enteredMs;   // the pointer rests on the chooser that long, then leaves; -1: never comes
        int earliestMs;  // the chooser goes no earlier, counted from the opening or the leaving
        int latestMs;
    } rows[] = {
        {"untouched: after its 5 s", -1, 4500, 12000},
        {"entered, then left: 2 s after the leaving", kHoldMs, 1800, 6000},
    };
    for (const Row& row : rows) {
        ASSERT_NO_FATAL_FAILURE(FreshPresenter());
        CDlgLayoutPopup* chooser = alice->LayoutPopup();
        CommandLog log(*alice);
        chooser->SetCommandTarget(&log);
        QPoint item;
        QElapsedTimer since;
        since.start();
        ASSERT_TRUE(Open(CDlgControlPanel::kMainDisplay, ID_MENU_MAINDOC, item)) << row.name;
        if (row.enteredMs < 0) {
            ASSERT_FALSE(chooser->frameGeometry().contains(QCursor::pos())) << row.name;
        } else {
            mouse.Move(item);
            EXPECT_FALSE(WaitUntil([&] { return !chooser->isVisible(); }, row.enteredMs))
                << row.name << ": gone while the pointer rested on it";
            mouse.Move(Away());
            since.restart();
        }
        EXPECT_TRUE(WaitUntil([&] { return !chooser->isVisible() && !log.ids.empty(); }, row.latestMs + 2000))
            << row.name;
        const qint64 after = since.elapsed();
        EXPECT_GE(after, row.earliestMs) << row.name;
        EXPECT_LE(after, row.latestMs) << row.name;
        // The marked item, the video, applied once; the main display unchanged.
        EXPECT_EQ(log.ids, std::vector<UINT>{ID_MENU_MAINVIDEO}) << row.name;
        EXPECT_EQ(alice->MainDisplay(), kShowVideo) << row.name;
        chooser->SetCommandTarget(nullptr);
        bob.reset();
        alice.reset();
    }
}

INSTANTIATE_TEST_SUITE_P(Languages, ChooserX11, ::testing::Values("English", "Simplified Chinese"),
                         [](const auto& info) { return info.param[0] == 'E' ? "English" : "Chinese"; });

}  // namespace
