// Steering a screen broadcast on a real X server (a private Xvfb, no window manager):
// alice chairs the room, presents and shares the desktop behind her frame; bob views it
// in his own client beside her. Under alice's frame lies a program of the test's own that
// records the clicks and keys the X server gives it. Once alice lets bob steer from her
// member list, bob's click lands on the point of the desktop he clicked in his picture
// and his typed key reaches that program, also after alice's window has moved; without
// her grant (or after she took it back) nothing lands.

#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QMouseEvent>
#include <QWindow>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <xcb/xcb.h>

#include "client/panels/CommandIds.h"
#include "client/panels/DlgScreenShare.h"
#include "client/panels/DlgUserList.h"
#include "client/panels/ScreenView.h"
#include "client/panels/UserListBox.h"
#include "client/tests/MainTestEnv.h"
#include "client/tests/ScreenTestEnv.h"
#include "client/tests/UserListSupport.h"
#include "client/tests/x11/X11TestEnv.h"

namespace {

using namespace maintest;

constexpr int kScreenWidth = 1920, kScreenHeight = 1080;
constexpr int kLongWaitMs = 60000;
constexpr UINT kLetSteer = 32868;  // the member list's "Let steer my shared screen"

[[maybe_unused]] const bool g_environment = x11test::AddXServer(kScreenWidth, kScreenHeight);

// The program under alice's frame: a window over the whole screen, below every other, that
// shows the desktop through itself and notes every button press (where, on the screen) and
// key press it is given. Like a program the user clicks, it takes the keyboard focus when
// clicked, and marks the point.
class Recorder {
public:
    struct Press {
        int x, y;
        bool operator==(const Press&) const = default;
    };

    Recorder() : m_c(xcb_connect(x11test::Display().c_str(), nullptr))
    {
        xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(m_c)).data;
        x11test::PaintPattern(m_c);
        m_window = xcb_generate_id(m_c);
        const std::uint32_t values[] = {XCB_BACK_PIXMAP_PARENT_RELATIVE,
                                        XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_KEY_PRESS};
        xcb_create_window(m_c, XCB_COPY_FROM_PARENT, m_window, screen->root, 0, 0, screen->width_in_pixels,
                          screen->height_in_pixels, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT,
                          XCB_CW_BACK_PIXMAP | XCB_CW_EVENT_MASK, values);
        xcb_map_window(m_c, m_window);
        const std::uint32_t bottom[] = {XCB_STACK_MODE_BELOW};
        xcb_configure_window(m_c, m_window, XCB_CONFIG_WINDOW_STACK_MODE, bottom);
        m_gc = xcb_generate_id(m_c);
        const std::uint32_t black[] = {0};
        xcb_create_gc(m_c, m_gc, m_window, XCB_GC_FOREGROUND, black);
        x11test::Sync(m_c);
    }
    ~Recorder() { xcb_disconnect(m_c); }

    // The key code the display gives the key with that symbol (unshifted); 0 when none.
    std::uint8_t KeyCodeOf(xcb_keysym_t symbol)
    {
        const xcb_setup_t* setup = xcb_get_setup(m_c);
        const int count = setup->max_keycode - setup->min_keycode + 1;
        xcb_get_keyboard_mapping_reply_t* map = xcb_get_keyboard_mapping_reply(
            m_c, xcb_get_keyboard_mapping(m_c, setup->min_keycode, static_cast<std::uint8_t>(count)), nullptr);
        std::uint8_t code = 0;
        if (map != nullptr) {
            const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(map);
            for (int i = 0; i < count && code == 0; ++i)
                if (syms[i * map->keysyms_per_keycode] == symbol)
                    code = static_cast<std::uint8_t>(setup->min_keycode + i);
            std::free(map);
        }
        return code;
    }

    // Takes what the X server has delivered so far.
    void Poll()
    {
        while (xcb_generic_event_t* event = xcb_poll_for_event(m_c)) {
            switch (event->response_type & 0x7F) {
            case XCB_BUTTON_PRESS: {
                const auto* press = reinterpret_cast<xcb_button_press_event_t*>(event);
                presses.push_back({press->root_x, press->root_y});
                xcb_set_input_focus(m_c, XCB_INPUT_FOCUS_PARENT, m_window, XCB_CURRENT_TIME);
                const xcb_rectangle_t mark{static_cast<std::int16_t>(press->event_x - 3),
                                           static_cast<std::int16_t>(press->event_y - 3), 7, 7};
                xcb_poly_fill_rectangle(m_c, m_window, m_gc, 1, &mark);
                // The focus is the program's before anybody types.
                x11test::Sync(m_c);
                break;
            }
            case XCB_KEY_PRESS: {
                const auto* key = reinterpret_cast<xcb_key_press_event_t*>(event);
                keys.push_back(key->detail);
                const xcb_keysym_t symbol = SymbolOf(key->detail, (key->state & XCB_MOD_MASK_SHIFT) != 0);
                if (symbol >= 0x20 && symbol <= 0x7E)
                    text += static_cast<char>(symbol);
                break;
            }
            default: break;
            }
            std::free(event);
        }
    }

    // The symbol the display's keyboard map gives the key, with Shift held or not.
    xcb_keysym_t SymbolOf(std::uint8_t code, bool shift)
    {
        if (m_map.empty()) {
            const xcb_setup_t* setup = xcb_get_setup(m_c);
            m_firstCode = setup->min_keycode;
            const int count = setup->max_keycode - setup->min_keycode + 1;
            xcb_get_keyboard_mapping_reply_t* map = xcb_get_keyboard_mapping_reply(
                m_c, xcb_get_keyboard_mapping(m_c, m_firstCode, static_cast<std::uint8_t>(count)), nullptr);
            if (map == nullptr)
                return 0;
            m_perCode = map->keysyms_per_keycode;
            const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(map);
            m_map.assign(syms, syms + count * m_perCode);
            std::free(map);
        }
        const std::size_t at = static_cast<std::size_t>(code - m_firstCode) * m_perCode + (shift ? 1 : 0);
        return code >= m_firstCode && at < m_map.size() ? m_map[at] : 0;
    }

    std::vector<Press> presses;
    std::vector<std::uint8_t> keys;
    std::string text;  // the printable characters the keys typed

private:
    xcb_connection_t* m_c;
    xcb_window_t m_window = 0;
    xcb_gcontext_t m_gc = 0;
    std::vector<xcb_keysym_t> m_map;
    std::uint8_t m_firstCode = 0;
    int m_perCode = 0;
};

// Whether the picture is exactly what the X server shows in that area now (the X byte
// left out).
bool ShowsScreen(const QImage& picture, const QRect& area)
{
    if (picture.isNull() || picture.size() != area.size())
        return false;
    const QImage screen = x11test::ScreenShot(area);
    if (screen.isNull())
        return false;
    const QImage rgb = picture.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < area.height(); ++y) {
        const auto* got = reinterpret_cast<const std::uint32_t*>(rgb.constScanLine(y));
        const auto* want = reinterpret_cast<const std::uint32_t*>(screen.constScanLine(y));
        for (int x = 0; x < area.width(); ++x)
            if ((got[x] ^ want[x]) & 0xFFFFFF)
                return false;
    }
    return true;
}

// Whether the viewer sees the area sent where he looks: his view is on the X screen, shows
// the picture one to one, and the screen shows there what lies in the area sent. A view
// that holds the picture can still be hidden (a member's main area follows the presenter's
// layout only once his data link is up) or not yet laid out, and a click into it is lost.
bool SeesScreen(CScreenView* view, const QRect& area)
{
    if (!view->isVisible() || view->width() < area.width() || view->height() < area.height())
        return false;
    const QPoint origin =
        view->mapToGlobal(QPoint((view->width() - area.width()) / 2, (view->height() - area.height()) / 2));
    return ShowsScreen(x11test::ScreenShot(QRect(origin, area.size())), area);
}

// The first pixel, from the top left, of the view's own drawing that is not its background:
// the picture's corner as the viewer sees it.
QPoint PictureOrigin(QWidget* view)
{
    const QImage shown = view->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QRgb background = qRgb(GetRValue(CScreenView::kBackground), GetGValue(CScreenView::kBackground),
                                 GetBValue(CScreenView::kBackground));
    auto plain = [&](int x, int y) { return (shown.pixel(x, y) & 0xFFFFFF) == (background & 0xFFFFFF); };
    int left = 0, top = 0;
    while (top < shown.height() && plain(shown.width() / 2, top))
        ++top;
    while (left < shown.width() && plain(left, shown.height() / 2))
        ++left;
    return {left, top};
}

void Click(QWidget* view, const QPoint& at)
{
    const QPointF local(at), global(view->mapToGlobal(at));
    QMouseEvent press(QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(view, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, local, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(view, &release);
}

void Type(QWidget* view, Qt::Key key, const char* text)
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString::fromLatin1(text));
    QCoreApplication::sendEvent(view, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, QString::fromLatin1(text));
    QCoreApplication::sendEvent(view, &release);
}

// Types one character as a US (or Chinese) desktop gives it to the program: Shift pressed
// first where the key needs it, the key with its text, and Shift let go.
void TypeCharacter(QWidget* view, char c)
{
    static const std::string shifted = "~!@#$%^&*()_+{}|:\"<>?";
    const bool shift = (c >= 'A' && c <= 'Z') || shifted.find(c) != std::string::npos;
    const int key = c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c;
    const Qt::KeyboardModifiers modifiers = shift ? Qt::ShiftModifier : Qt::NoModifier;
    auto send = [&](QEvent::Type type, int k, Qt::KeyboardModifiers m, const QString& text) {
        QKeyEvent event(type, k, m, text);
        QCoreApplication::sendEvent(view, &event);
    };
    if (shift)
        send(QEvent::KeyPress, Qt::Key_Shift, Qt::ShiftModifier, QString());
    send(QEvent::KeyPress, key, modifiers, QString(QChar::fromLatin1(c)));
    send(QEvent::KeyRelease, key, modifiers, QString(QChar::fromLatin1(c)));
    if (shift)
        send(QEvent::KeyRelease, Qt::Key_Shift, Qt::NoModifier, QString());
}

class RemoteControlX11 : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override
    {
        if (!x11test::SkipReason().empty())
            GTEST_SKIP() << x11test::SkipReason();
        recorder = std::make_unique<Recorder>();
        ASSERT_NO_FATAL_FAILURE(EnterChairAndMember(servers, alice, bob));
        aliceId = alice->GetMyUserID();
        bobId = bob->GetMyUserID();
        // Side by side, the same size, so that bob's screen-share area shows alice's frame
        // one to one; neither covers the other's.
        alice->setGeometry(0, 0, 920, 720);
        bob->setGeometry(kScreenWidth - 920, 0, 920, 720);
        ASSERT_TRUE(WaitUntil([&] {
            return alice->windowHandle()->isExposed() && bob->windowHandle()->isExposed() &&
                   screens.Broadcast().LoggedIn() == 2;
        }));
    }
    QString Language() const { return GetParam()[0] == 'E' ? QStringLiteral("en") : QStringLiteral("zh"); }

    // Alice presents and broadcasts, bob views it and she lets him steer; bob clicks into
    // the program under her frame, which takes the keyboard. The view bob types into.
    QWidget* SteerTheProgram()
    {
        alice->OnCommand(ID_MENU_PRE, 0);
        EXPECT_TRUE(Wait([&] { return alice->GetMyLeadingStatus() == 2; }));
        alice->OnCommand(ID_MENU_STARTSCREEN, 0);
        CDlgScreenShare* frame = alice->ScreenShare();
        CDlgScreenShare* shown = bob->ScreenShare();
        QWidget* view = shown->View();
        EXPECT_TRUE(Wait([&] {
            return shown->ViewedUser() == aliceId && SeesScreen(shown->View(), frame->SendRect());
        })) << "viewed "
            << shown->ViewedUser() << ", shown " << shown->isVisible() << ", view " << view->width() << "x"
            << view->height() << ", sent " << frame->SendRect().width() << "x" << frame->SendRect().height();
        ToggleLetSteer();
        EXPECT_TRUE(Wait([&] { return screens.Broadcast().MaySteer(aliceId, bobId) && shown->ControlRight() == 1; }));
        const QRect sent = frame->SendRect();
        Click(view, PictureOrigin(view) + QPoint(sent.width() / 2, sent.height() / 2));
        EXPECT_TRUE(Wait([&] { return !recorder->presses.empty(); }));
        return view;
    }

    // The member list's item on bob's row, as alice clicks it.
    void ToggleLetSteer()
    {
        CUserListBox& list = *alice->UserList()->ListBox();
        ASSERT_TRUE(userlisttest::RightClick(list, bobId));
        ASSERT_TRUE(userlisttest::ClickItem(list.ShownMenu(), kLetSteer));
    }

    // Handles both clients' events and the recorder's until done().
    bool Wait(const std::function<bool()>& done)
    {
        return WaitUntil(
            [&] {
                recorder->Poll();
                return done();
            },
            kLongWaitMs);
    }

    ClientDir dir{GetParam()};
    logintest::MessageCapture messages;
    std::unique_ptr<Recorder> recorder;
    ScreenServers screens;
    Servers servers{{{"alice", "secret1"}, {"bob", "secret2"}}, 1, true, screens.Port()};
    std::unique_ptr<QMainFrame> alice, bob;
    WORD aliceId = 0, bobId = 0;
};

TEST_P(RemoteControlX11, BobSteersAlicesSharedScreenOnlyWhileSheLetsHim)
{
    alice->OnCommand(ID_MENU_PRE, 0);
    ASSERT_TRUE(Wait([&] { return alice->GetMyLeadingStatus() == 2; }));
    alice->OnCommand(ID_MENU_STARTSCREEN, 0);
    CDlgScreenShare* frame = alice->ScreenShare();
    CDlgScreenShare* shown = bob->ScreenShare();
    QWidget* view = shown->View();
    // Bob follows alice's layout: his screen-share area shows her frame, one to one.
    ASSERT_TRUE(Wait([&] {
        return frame->IsTracking() && shown->ViewedUser() == aliceId && SeesScreen(shown->View(), frame->SendRect());
    })) << "tracking "
        << frame->IsTracking() << ", viewed " << shown->ViewedUser() << ", shown " << shown->isVisible() << ", view "
        << view->width() << "x" << view->height() << ", sent " << frame->SendRect().width() << "x"
        << frame->SendRect().height();
    const QRect sent = frame->SendRect();
    // Where bob sees the picture's top left corner in his view.
    const QPoint origin = PictureOrigin(view);
    const std::uint8_t keyK = recorder->KeyCodeOf('k'), keyM = recorder->KeyCodeOf('m');
    ASSERT_TRUE(keyK != 0 && keyM != 0);

    // Without alice's grant bob's click and key move nothing: the first click and key that
    // land are those he makes once she let him.
    Click(view, QPoint(40, 50));
    Type(view, Qt::Key_J, "j");

    // Alice lets bob steer: his click lands where he clicked in the picture, and the program
    // clicked there gets his key.
    ASSERT_NO_FATAL_FAILURE(ToggleLetSteer());
    ASSERT_TRUE(Wait([&] { return screens.Broadcast().MaySteer(aliceId, bobId) && shown->ControlRight() == 1; }));
    const QPoint at(sent.width() / 2 + 7, sent.height() / 3 + 5);
    Click(view, origin + at);
    ASSERT_TRUE(Wait([&] { return !recorder->presses.empty(); }));
    EXPECT_EQ(recorder->presses.front(), (Recorder::Press{sent.x() + at.x(), sent.y() + at.y()}))
        << "landed at " << recorder->presses.front().x << "," << recorder->presses.front().y;
    Type(view, Qt::Key_K, "k");
    ASSERT_TRUE(Wait([&] { return !recorder->keys.empty(); }));
    EXPECT_EQ(recorder->keys, std::vector<std::uint8_t>{keyK});
    // The mark the program drew where it was clicked shows in bob's picture.
    ASSERT_TRUE(Wait([&] { return SeesScreen(shown->View(), sent); }));
    x11test::SaveShot(x11test::ScreenShot(QRect(0, 0, kScreenWidth, kScreenHeight)),
                      QStringLiteral("remote_control_x11_") + Language());

    // Alice's window moves: bob, once he sees the new area, steers there.
    alice->move(alice->pos() + QPoint(53, 37));
    const QRect moved = sent.translated(53, 37);
    ASSERT_TRUE(Wait([&] { return frame->SendRect() == moved && SeesScreen(shown->View(), moved); }));
    const QPoint there(sent.width() / 4 + 3, sent.height() / 2 + 11);
    Click(view, origin + there);
    ASSERT_TRUE(Wait([&] { return recorder->presses.size() == 2; }));
    EXPECT_EQ(recorder->presses.back(), (Recorder::Press{moved.x() + there.x(), moved.y() + there.y()}))
        << "landed at " << recorder->presses.back().x << "," << recorder->presses.back().y;
    Type(view, Qt::Key_M, "m");
    ASSERT_TRUE(Wait([&] { return recorder->keys.size() == 2; }));
    EXPECT_EQ(recorder->keys.back(), keyM);

    // Alice takes it back: bob's next click and key, sent as if he still might, reach the
    // server and stop there.
    ASSERT_NO_FATAL_FAILURE(ToggleLetSteer());
    ASSERT_TRUE(Wait([&] { return !screens.Broadcast().MaySteer(aliceId, bobId) && shown->ControlRight() == 0; }));
    const int before = screens.Broadcast().InputsReceived();
    shown->SetControlRight(1);
    Click(view, origin + there);
    Type(view, Qt::Key_J, "j");
    ASSERT_TRUE(Wait([&] { return screens.Broadcast().InputsReceived() >= before + 4; }));
    alice->OnCommand(ID_MENU_STOPSCREEN, 0);
    ASSERT_TRUE(Wait([&] { return shown->ViewedUser() == 0; }));
    recorder->Poll();
    EXPECT_EQ(recorder->presses.size(), 2u);
    EXPECT_EQ(recorder->keys.size(), 2u);
}

// Bob types every printable ASCII character, and the line, into the program on
// alice's shared screen: it gets exactly that text.
TEST_P(RemoteControlX11, EveryPrintableCharacterBobTypesReachesTheProgramAsTyped)
{
    QWidget* view = SteerTheProgram();
    ASSERT_FALSE(HasFailure());
    std::string all;
    for (char c = 0x20; c <= 0x7E; ++c)
        all += c;
    for (const std::string& line : {std::string("a[b]'c.d@e:f!"), all}) {
        recorder->text.clear();
        for (const char c : line)
            TypeCharacter(view, c);
        // Every key goes through the servers in order: the text is whole once its last
        // character arrived, or never.
        Wait([&] { return recorder->text.size() >= line.size(); });
        recorder->Poll();
        EXPECT_EQ(recorder->text, line);
        std::printf("typed \"%s\", the program got \"%s\"\n", line.c_str(), recorder->text.c_str());
    }
}

INSTANTIATE_TEST_SUITE_P(Languages, RemoteControlX11, ::testing::Values("Simplified Chinese", "English"),
                         [](const auto& info) {
                             return info.index == 0 ? std::string("Chinese") : std::string("English");
                         });

}  // namespace
