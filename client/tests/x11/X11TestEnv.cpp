/*
 * Runs one Xvfb and one QApplication on it for the whole test program through a gtest global
 * environment, and gives tests helpers on that display. When Xvfb is missing or will not start,
 * SetUp stores the reason and leaves DISPLAY and Qt alone, so each test checks SkipReason before
 * it uses the display. PaintPattern sets the root background to cells coloured by CellColour, and
 * ScreenShot reads the screen back, so a picture can be compared with it pixel for pixel.
 */
#include "client/tests/x11/X11TestEnv.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <cstdlib>

#include "common/ui/UiFont.h"
#include "outside/screen/X11ScreenSource.h"
#include "outside/screen/tests/XvfbServer.h"

namespace x11test {
namespace {

XvfbServer* g_xvfb = nullptr;
std::string g_skip;
std::string g_display;

class XServerEnvironment : public ::testing::Environment {
public:
    XServerEnvironment(int width, int height) : m_width(width), m_height(height) {}
    void SetUp() override
    {
        if (!XvfbServer::Available()) {
            g_skip = "Xvfb is not installed (scripts/setup-deps.sh installs it)";
            return;
        }
        g_xvfb = new XvfbServer;
        std::string error;
        if (!g_xvfb->Start(std::to_string(m_width) + "x" + std::to_string(m_height) + "x24", error)) {
            g_skip = error;
            return;
        }
        g_display = g_xvfb->Display();
        // DISPLAY and the Qt platform are set before the QApplication is built, so Qt connects to
        // this server over xcb.
        setenv("DISPLAY", g_display.c_str(), 1);
        setenv("QT_QPA_PLATFORM", "xcb", 1);
        // The screen component captures and steers X11 only.
        unsetenv("WAYLAND_DISPLAY");
        unsetenv("XDG_SESSION_TYPE");
        // Static because QApplication keeps argc and argv for as long as it lives.
        static int argc = 1;
        static char name[] = "client_x11_tests";
        static char* argv[] = {name, nullptr};
        new QApplication(argc, argv);
        CreateUIFont();
    }
    void TearDown() override
    {
        // The application goes before the X server it is connected to.
        delete QApplication::instance();
        delete g_xvfb;
        g_xvfb = nullptr;
    }

private:
    int m_width, m_height;
};

}  // namespace

bool AddXServer(int width, int height)
{
    ::testing::AddGlobalTestEnvironment(new XServerEnvironment(width, height));
    return true;
}

const std::string& SkipReason()
{
    return g_skip;
}

const std::string& Display()
{
    return g_display;
}

std::uint32_t CellColour(int x, int y)
{
    const int cx = x / kCell, cy = y / kCell;
    // Red rises 8 per cell column, green 10 per cell row, both wrapping at 256; blue alternates
    // like a checkerboard. For (100, 70): cx 3, cy 2, so 0x181440.
    return static_cast<std::uint32_t>((cx * 8) & 0xFF) << 16 | static_cast<std::uint32_t>((cy * 10) & 0xFF) << 8 |
           static_cast<std::uint32_t>(((cx + cy) % 2) ? 0x40 : 0xC0);
}

void Sync(xcb_connection_t* connection)
{
    // The reply comes only after all earlier requests were handled; it is freed unread.
    std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
}

void PaintPattern(xcb_connection_t* c)
{
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const int width = screen->width_in_pixels, height = screen->height_in_pixels;
    const xcb_pixmap_t pixmap = xcb_generate_id(c);
    xcb_create_pixmap(c, screen->root_depth, pixmap, screen->root, static_cast<std::uint16_t>(width),
                      static_cast<std::uint16_t>(height));
    const xcb_gcontext_t gc = xcb_generate_id(c);
    xcb_create_gc(c, gc, pixmap, 0, nullptr);
    for (int y = 0; y < height; y += kCell)
        for (int x = 0; x < width; x += kCell) {
            const std::uint32_t colour[] = {CellColour(x, y)};
            xcb_change_gc(c, gc, XCB_GC_FOREGROUND, colour);
            const xcb_rectangle_t cell{static_cast<std::int16_t>(x), static_cast<std::int16_t>(y), kCell, kCell};
            xcb_poly_fill_rectangle(c, pixmap, gc, 1, &cell);
        }
    const std::uint32_t back[] = {pixmap};
    // The server keeps the pixmap while it is the background, so freeing it below is allowed.
    xcb_change_window_attributes(c, screen->root, XCB_CW_BACK_PIXMAP, back);
    // Width and height 0 reach the window's edges, so the whole root is repainted.
    xcb_clear_area(c, 0, screen->root, 0, 0, 0, 0);
    xcb_free_gc(c, gc);
    xcb_free_pixmap(c, pixmap);
    Sync(c);
}

QImage ScreenShot(const QRect& area)
{
    auto source = CX11ScreenSource::Open(g_display.c_str());
    ScreenImage all;
    if (!source || !source->Grab(area.x(), area.y(), area.width(), area.height(), all))
        return {};
    // The copy is needed because this QImage only wraps the buffer of 'all', which goes away on
    // return.
    return QImage(all.bgrx.data(), all.width, all.height, static_cast<qsizetype>(all.Stride()), QImage::Format_RGB32)
        .copy();
}

void SaveShot(const QImage& image, const QString& name)
{
    const char* dir = std::getenv("QUVELAN_SHOT_DIR");
    if (dir != nullptr && *dir != '\0')
        image.save(QString::fromLocal8Bit(dir) + QLatin1Char('/') + name + QStringLiteral(".png"));
}

}  // namespace x11test
