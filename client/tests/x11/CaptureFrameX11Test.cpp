// The presenter's capture frame on a real X server (a private Xvfb, no window manager):
// the hole cut into the main window shows the desktop behind it, and a viewer in the
// same room sees exactly that area through the reference screen server; a maximised
// program brought to the front is pulled into the frame and is then what is sent, while
// the desktop's "Program Manager" stays where it is.

#include <gtest/gtest.h>

#include <QApplication>
#include <QWindow>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

#include <xcb/xcb.h>

#include "client/panels/DlgScreenShare.h"
#include "client/panels/ScreenView.h"
#include "common/testing/WaitUntil.h"
#include "client/tests/x11/X11TestEnv.h"
#include "outside/screen/IRemoteControlNotify.h"
#include "testing/servers/screen/ScreenServer.h"

namespace {

constexpr int kScreenWidth = 1024, kScreenHeight = 768;
constexpr DWORD kPassword = 77;
constexpr WORD kPresenter = 1, kViewer = 2;

using x11test::CellColour;
using x11test::SaveShot;

[[maybe_unused]] const bool g_environment = x11test::AddXServer(kScreenWidth, kScreenHeight);

class NullNotify final : public IRemoteControlNotify {
public:
    void OnLogin(int) override {}
    void OnLogout(int) override {}
    void OnLinkStatus(int, int) override {}
    void OnControlStatus(int, int) override {}
};

// The test's own X connection: paints the desktop and plays the other programs.
class Desktop {
public:
    Desktop() : m_c(xcb_connect(x11test::Display().c_str(), nullptr))
    {
        m_screen = xcb_setup_roots_iterator(xcb_get_setup(m_c)).data;
    }
    ~Desktop() { xcb_disconnect(m_c); }

    void PaintPattern() { x11test::PaintPattern(m_c); }

    // A maximised program covering the screen in one colour, brought to the front.
    xcb_window_t OpenMaximised(const char* title, std::uint32_t colour)
    {
        const xcb_window_t w = xcb_generate_id(m_c);
        const std::uint32_t values[] = {colour};
        xcb_create_window(m_c, XCB_COPY_FROM_PARENT, w, m_screen->root, 0, 0, kScreenWidth, kScreenHeight, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, m_screen->root_visual, XCB_CW_BACK_PIXEL, values);
        xcb_change_property(m_c, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                            static_cast<std::uint32_t>(std::strlen(title)), title);
        const xcb_atom_t states[] = {Atom("_NET_WM_STATE_MAXIMIZED_VERT"), Atom("_NET_WM_STATE_MAXIMIZED_HORZ")};
        xcb_change_property(m_c, XCB_PROP_MODE_REPLACE, w, Atom("_NET_WM_STATE"), XCB_ATOM_ATOM, 32, 2, states);
        xcb_map_window(m_c, w);
        Sync();
        xcb_set_input_focus(m_c, XCB_INPUT_FOCUS_POINTER_ROOT, w, XCB_CURRENT_TIME);
        Sync();
        return w;
    }

    void Close(xcb_window_t w)
    {
        xcb_destroy_window(m_c, w);
        Sync();
    }

    QRect Geometry(xcb_window_t w)
    {
        xcb_get_geometry_reply_t* g = xcb_get_geometry_reply(m_c, xcb_get_geometry(m_c, w), nullptr);
        if (g == nullptr)
            return {};
        const QRect r(g->x, g->y, g->width, g->height);
        std::free(g);
        return r;
    }

    bool Maximised(xcb_window_t w)
    {
        xcb_get_property_reply_t* p = xcb_get_property_reply(
            m_c, xcb_get_property(m_c, 0, w, Atom("_NET_WM_STATE"), XCB_ATOM_ATOM, 0, 16), nullptr);
        const bool on = p != nullptr && xcb_get_property_value_length(p) > 0;
        std::free(p);
        return on;
    }

private:
    xcb_atom_t Atom(const char* name)
    {
        xcb_intern_atom_reply_t* r = xcb_intern_atom_reply(
            m_c, xcb_intern_atom(m_c, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
        const xcb_atom_t atom = r ? r->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
        std::free(r);
        return atom;
    }
    void Sync() { x11test::Sync(m_c); }

    xcb_connection_t* m_c;
    xcb_screen_t* m_screen;
};

// Whether the picture is the screen's area exactly, and (when expected is given) each
// pixel that colour function's.
template <typename Expected>
bool ShowsScreen(const QImage& picture, const QRect& area, Expected expected)
{
    if (picture.size() != area.size())
        return false;
    const QImage rgb = picture.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < area.height(); ++y) {
        const auto* row = reinterpret_cast<const std::uint32_t*>(rgb.constScanLine(y));
        for (int x = 0; x < area.width(); ++x)
            if ((row[x] & 0xFFFFFF) != expected(area.x() + x, area.y() + y))
                return false;
    }
    return true;
}

// The whole X screen as the presenter sees it.
QImage ScreenShot()
{
    return x11test::ScreenShot(QRect(0, 0, kScreenWidth, kScreenHeight));
}

class CaptureFrameX11 : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!x11test::SkipReason().empty())
            GTEST_SKIP() << x11test::SkipReason();
        desktop.PaintPattern();
        ASSERT_TRUE(server.Start());
        main.setGeometry(0, 0, 900, 640);
        frame = new CDlgScreenShare(&main);
        frame->SetMainWindow(&main);
        frame->setGeometry(hole);
        viewerWindow.setGeometry(560, 420, 420, 320);
        viewer = new CDlgScreenShare(&viewerWindow);
        viewer->SetMainWindow(&viewerWindow);
        viewer->setGeometry(10, 10, 400, 300);
        main.show();
        viewerWindow.show();
        ASSERT_TRUE(qv::test::WaitUntil([&] {
            QCoreApplication::processEvents();
            return main.windowHandle()->isExposed() && viewerWindow.windowHandle()->isExposed();
        }));
        ASSERT_TRUE(frame->Login("127.0.0.1", server.Port(), kPresenter, kPassword, &notify));
        ASSERT_TRUE(viewer->Login("127.0.0.1", server.Port(), kViewer, kPassword, &notify));
        ASSERT_TRUE(server.WaitFor([&] { return server.LoggedIn() == 2; }));

        // What the main frame does for the presenter in the screen-share display.
        RECT area;
        area.left = hole.left();
        area.top = hole.top();
        area.right = hole.left() + hole.width();
        area.bottom = hole.top() + hole.height();
        frame->SetCaptureRect(&area);
        frame->ShowWindow(0);
        frame->ShowCaptureFrame(TRUE);
        ASSERT_TRUE(frame->StartSend());
        ASSERT_TRUE(viewer->StartView(kPresenter, kPassword));
        viewer->ShowWindow(5);
    }
    void TearDown() override
    {
        if (frame)
            frame->ShowCaptureFrame(FALSE);
        if (viewer)
            viewer->Logout();
        if (frame)
            frame->Logout();
    }

    // Handles the UI thread's events until done().
    static bool Wait(const std::function<bool()>& done)
    {
        return qv::test::WaitUntil([&] {
            QCoreApplication::processEvents();
            return done();
        });
    }

    Desktop desktop;
    NullNotify notify;
    CScreenServer server{kPassword};
    QWidget main, viewerWindow;
    CDlgScreenShare* frame = nullptr;
    CDlgScreenShare* viewer = nullptr;
    const QRect hole{205, 81, 320, 240};
};

TEST_F(CaptureFrameX11, TheViewerSeesExactlyTheDesktopInsideTheFrame)
{
    const QRect sent = frame->SendRect();
    ASSERT_EQ(sent, QRect(main.mapToGlobal(hole.topLeft()), hole.size()));
    // The desktop behind the main window, not the main window: the hole is cut.
    ASSERT_TRUE(Wait([&] { return ShowsScreen(viewer->View()->Picture(), sent, CellColour); }))
        << "sent " << sent.x() << "," << sent.y() << " " << sent.width() << "x" << sent.height();
    // Around the hole the main window shows with the red outline just outside the area.
    const QImage screen = ScreenShot();
    ASSERT_FALSE(screen.isNull());
    EXPECT_EQ(screen.pixelColor(sent.left() - 1, sent.center().y()), QColor(Qt::red));
    EXPECT_EQ(screen.pixelColor(sent.center().x(), sent.bottom() + 2), QColor(Qt::red));
    EXPECT_NE(screen.pixel(sent.left() - 20, sent.center().y()) & 0xFFFFFF,
              CellColour(sent.left() - 20, sent.center().y()));
    SaveShot(screen, QStringLiteral("capture_frame_x11_screen"));
}

TEST_F(CaptureFrameX11, AMaximisedProgramIsPulledIntoTheFrameButTheDesktopIsNot)
{
    const QRect sent = frame->SendRect();
    ASSERT_TRUE(Wait([&] { return ShowsScreen(viewer->View()->Picture(), sent, CellColour); }));

    // The desktop, maximised and in front, stays where it is.
    const xcb_window_t desktopWindow = desktop.OpenMaximised("Program Manager", 0x202020);
    for (int i = 0; i < 3; ++i)
        frame->PlaceStep();
    EXPECT_EQ(desktop.Geometry(desktopWindow), QRect(0, 0, kScreenWidth, kScreenHeight));
    EXPECT_EQ(frame->TrackedWindow(), 0u);
    desktop.Close(desktopWindow);

    const std::uint32_t green = 0x30C050;
    const xcb_window_t editor = desktop.OpenMaximised("notes - editor", green);
    ASSERT_TRUE(Wait([&] { return frame->TrackedWindow() == editor; }));
    EXPECT_TRUE(Wait([&] { return desktop.Geometry(editor) == sent; }));
    EXPECT_FALSE(desktop.Maximised(editor));
    // It is what the viewer sees now.
    EXPECT_TRUE(Wait([&] { return ShowsScreen(viewer->View()->Picture(), sent, [&](int, int) { return green; }); }));
    SaveShot(ScreenShot(), QStringLiteral("capture_frame_x11_pulled"));
}

}  // namespace
