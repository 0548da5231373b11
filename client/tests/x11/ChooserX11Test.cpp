// The layout chooser on a real X server (a private Xvfb, no window manager), worked as a
// user works it: a fresh client's presenter, with a member beside her, presses the control
// panel's button with the mouse and clicks an item of the chooser the moment it is on the
// screen, or a little later, pressing and letting go as a hand does. Every such first
// click takes effect, on either page, in either language.

#include <gtest/gtest.h>

#include <QWindow>
#include <cstdint>
#include <functional>
#include <cstdlib>
#include <memory>
#include <string>

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include "client/panels/CommandIds.h"
#include "client/panels/DlgControlPanel.h"
#include "client/panels/DlgLayoutPopup.h"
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

    // Moves there, then presses and lets go; pauseMs (X server time) after the move and
    // again before letting go, as a hand does.
    void Click(const QPoint& at, std::uint32_t pauseMs = 0)
    {
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(m_c)).data->root;
        xcb_test_fake_input(m_c, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, root, static_cast<std::int16_t>(at.x()),
                            static_cast<std::int16_t>(at.y()), 0);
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

    // Opens the chooser with the control panel's button (the mouse, on the X server) and
    // clicks the item of id as soon as the chooser is on the screen; true once done()
    // holds, false when it did not within 8 s (longer than the chooser's own 5 s).
    bool OpenAndClick(int panelButton, UINT id, const std::function<bool()>& done, std::uint32_t pauseMs = 0)
    {
        QWidget* button = alice->ControlPanel()->Button(panelButton);
        QPoint at;
        if (!WaitUntil([&] { return !(at = mouse.ShownCentre(button)).isNull(); }, 5000))
            return false;
        mouse.Click(at);
        CDlgLayoutPopup* chooser = alice->LayoutPopup();
        QPoint item;
        if (!WaitUntil(
                [&] { return chooser->isVisible() && !(item = mouse.ShownCentre(chooser->Button(id))).isNull(); },
                5000))
            return false;
        mouse.Click(item, pauseMs);
        return WaitUntil([&] { return !chooser->isVisible() && done(); }, 8000);
    }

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

INSTANTIATE_TEST_SUITE_P(Languages, ChooserX11, ::testing::Values("English", "Simplified Chinese"),
                         [](const auto& info) { return info.param[0] == 'E' ? "English" : "Chinese"; });

}  // namespace
