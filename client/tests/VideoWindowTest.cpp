// The video window: its context menu's items, enabled and checked states for each state
// of the window and the room (a table); the caption handed to the view at (6, 4); the
// camera pad's 20 pixels; reception restarted only before the first picture; pictures
// and messages from a renderer's thread reaching the UI thread; the recording's folder
// and dot; and the view stopped before the window goes away.

#include <gtest/gtest.h>

#include <QApplication>
#include <QMenu>
#include <QPainter>
#include <map>

#include "client/panels/ClientMessage.h"
#include "client/panels/ConfEvent.h"
#include "client/panels/DlgCameraCtrl.h"
#include "client/panels/Qdlgbase.h"
#include "client/tests/LoginTestEnv.h"
#include "client/tests/MainTestEnv.h"
#include "client/tests/VideoWindowFakes.h"
#include "common/ui/SkinButton.h"
#include "platform/Paths.h"

using namespace videotest;

namespace {

// --------------------------------------------------------------- the menu as a table

struct MenuCase {
    // Becomes the test's name suffix through the generator below, so it may hold only letters,
    // digits and underscores.
    const char* name;
    // Applied to the Attendee() baseline, so a case lists only the fields it changes.
    std::function<void(VideoMenuInput&)> state;
    // id -> (enabled, checked) for the items the case is about
    std::map<UINT, std::pair<bool, bool>> expected;
};

// gtest calls this to print a failing parameter; printing the name keeps it from dumping the
// std::function and the map as raw bytes.
void PrintTo(const MenuCase& c, std::ostream* os)
{
    *os << c.name;
}

// The baseline for every table case and for the item-order test; all other fields keep
// VideoMenuInput's defaults.
VideoMenuInput Attendee()
{
    VideoMenuInput in;
    in.ownUserId = 8;
    in.mediaId = 13;  // camera 1 of member 12
    return in;
}

const MenuCase kMenuCases[] = {
    {"EmptyWindowGraysTheCameraCommands",
     [](VideoMenuInput& in) {
         // With no camera in the window, the camera commands stay grayed even with both rights;
         // 32807 keeps its check while disabled, and 32874 remains enabled.
         in.mediaId = 0;
         in.manageRight = true;
         in.recordRight = true;
     },
     {{32841, {false, false}},
      {32805, {false, false}},
      {32807, {false, true}},
      {32832, {false, false}},
      {32874, {true, false}},
      {32846, {false, false}},
      {32809, {false, false}}}},
    {"OtherMembersCameraWithoutRights",
     [](VideoMenuInput&) {},
     {{32841, {true, false}},
      {32805, {false, false}},
      {32832, {false, false}},
      {32874, {false, false}},
      {32846, {false, false}},
      {32809, {false, false}}}},
    {"OwnCameraMayBeSetAndSteered",
     [](VideoMenuInput& in) { in.mediaId = 10; },
     {{32805, {true, false}}, {32832, {true, false}}}},
    {"PresenterSteersAnyCameraPadOpen",
     [](VideoMenuInput& in) {
         // Compare with OtherMembersCameraWithoutRights: the same camera 13, where 32805 and 32832
         // are disabled; here both are enabled, and 32832's check follows padOpen.
         in.presenterOrChair = true;
         in.padOpen = true;
     },
     {{32805, {true, false}}, {32832, {true, true}}}},
    {"ManagerRotatesAndGoesFullScreen",
     [](VideoMenuInput& in) {
         in.manageRight = true;
         in.rotating = true;
         in.fullScreen = true;
     },
     {{32874, {true, true}}, {32809, {true, true}}}},
    {"RecordingWindowCannotRotateAndShowsTheCheck",
     [](VideoMenuInput& in) {
         in.manageRight = true;
         // Recording disables 32874 even with manageRight, and the next case shows the reverse:
         // rotation disables 32846 even with recordRight.
         in.recording = true;
         in.recordRight = true;
     },
     {{32874, {false, false}}, {32846, {true, true}}}},
    {"RotatingWindowCannotRecord",
     [](VideoMenuInput& in) {
         in.rotating = true;
         in.recordRight = true;
     },
     {{32846, {false, false}}}},
    {"NameHiddenIsUnchecked", [](VideoMenuInput& in) { in.showName = false; }, {{32807, {true, false}}}},
    {"LayoutTwoWindowsIsId11",
     [](VideoMenuInput& in) { in.layoutId = 11; },
     {{32910, {true, true}}, {32902, {true, false}}, {32900, {true, false}}}},
    {"LayoutSixteen", [](VideoMenuInput& in) { in.layoutId = 9; }, {{32909, {true, true}}, {32910, {true, false}}}},
    {"TrainingGraysVideoAsMainDisplay",
     [](VideoMenuInput& in) {
         // Layout 7 checks 32907, and main display 4 disables 32842 while checking 32843.
         in.layoutId = 7;
         in.mainDisplay = 4;
     },
     {{32907, {true, true}}, {32842, {false, false}}, {32843, {true, true}}}},
    {"FullScreenLayoutAndChatHidden",
     [](VideoMenuInput& in) {
         in.fullScreenLayout = true;
         in.chatHidden = true;
     },
     {{33009, {true, true}}, {32911, {true, false}}}},
    {"SharesNeedAStateAndTheRight",
     [](VideoMenuInput& in) {
         // Without manageRight both share items stay disabled although their states are 1; the
         // checks still follow mainDisplay: 32844 with 16, 32845 with 8 in the next case.
         in.screenBroadcastState = 1;
         in.mediaShareState = 1;
         in.mainDisplay = 16;
     },
     {{32844, {false, true}}, {32845, {false, false}}}},
    {"SharesWithTheRight",
     [](VideoMenuInput& in) {
         in.screenBroadcastState = 1;
         in.mediaShareState = 1;
         in.manageRight = true;
         in.mainDisplay = 8;
     },
     {{32844, {true, false}}, {32845, {true, true}}, {32842, {true, false}}}},
};

class VideoMenuTable : public ::testing::TestWithParam<MenuCase> {};

}  // namespace

TEST_P(VideoMenuTable, EnabledAndChecked)
{
    // Every case starts from the same baseline and then applies its own changes.
    VideoMenuInput in = Attendee();
    GetParam().state(in);
    std::map<UINT, VideoMenuItem> items;
    // Separators carry id 0 and are left out, so the map holds only commands.
    for (const VideoMenuItem& item : BuildVideoMenu(in))
        if (item.id != 0)
            items[item.id] = item;
    for (const auto& [id, expected] : GetParam().expected) {
        // ASSERT ends the case before items[id] could insert a default item for a missing id.
        ASSERT_TRUE(items.count(id)) << id;
        EXPECT_EQ(items[id].enabled, expected.first) << id << " enabled";
        EXPECT_EQ(items[id].checked, expected.second) << id << " checked";
    }
}

// Each instance is named after its case, for example
// States/VideoMenuTable.EnabledAndChecked/LayoutSixteen.
INSTANTIATE_TEST_SUITE_P(States, VideoMenuTable, ::testing::ValuesIn(kMenuCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(VideoMenu, ItemsInOrderWithTheOtherLayoutsInTheirSubmenu)
{
    std::vector<UINT> main, other;
    // Separators (id 0) stay in the lists, so their positions are checked as well.
    for (const VideoMenuItem& item : BuildVideoMenu(Attendee()))
        (item.inOtherLayouts ? other : main).push_back(item.id);
    // 21 entries, 4 of them separators, so 17 commands here plus the 7 in the submenu.
    EXPECT_EQ(main, (std::vector<UINT>{32841, 0, 32805, 32807, 32832, 32874, 32846, 0,     32901, 32902, 32904,
                                       32907, 0, 32809, 33009, 32911, 0,     32842, 32843, 32844, 32845}));
    EXPECT_EQ(other, (std::vector<UINT>{32900, 32910, 32903, 32908, 32905, 32906, 32909}));
}

// --------------------------------------------------------------- the window

namespace {

class VideoWindow : public ::testing::Test {
protected:
    VideoWindow()
    {
        window.SetHost(&host);
        window.SetRecorder(std::make_unique<FakeRecorder>(&recordings));
        window.resize(320, 240);
        // Setting the folder after show() is enough, because the folder is read only when a
        // recording starts; the folder test reassigns it before calling StartRecord.
        window.show();  // a hidden widget gets its size only when shown
        // The recordings go under the test's own client directory, so nothing outside it is
        // written.
        host.folder = dir.Path() + "/sRec";
    }
    // The application object must exist before any fixture constructs a widget, so it is made once
    // for the whole suite.
    static void SetUpTestSuite() { logintest::EnsureApp(); }

    // The window shows camera 13 with the control's view, as the main frame sets it up.
    void ShowCamera(const char* name = "李娜")
    {
        // The member id and the receive tag are set before SetVideoRemote and the caption message,
        // which is the order the main frame follows.
        window.SetMemberID(13);
        window.SetRecvTag(77);
        window.SetVideoRemote(&control.view, &control);
        window.OnRecVideoDataMsg(name);
    }

    maintest::ClientDir dir{"English"};
    FakeHost host;
    FakeControl control;
    std::vector<std::string> recordings;
    // Declared last, so it is destroyed first, while the host, the control and the recordings it
    // points at still exist; destroying it can stop the control's view.
    Qdlgbase window{nullptr};
};

}  // namespace

TEST_F(VideoWindow, CaptionGoesToTheViewAtSixFourAndTheNameToggles)
{
    ShowCamera();
    EXPECT_EQ(control.view.caption, "李娜");
    EXPECT_EQ(control.view.captionX, 6);
    EXPECT_EQ(control.view.captionY, 4);
    EXPECT_TRUE(control.view.captionShown);
    window.OnCommand(ID_MENU_DISPLAYNAME);
    EXPECT_FALSE(control.view.captionShown);
    EXPECT_FALSE(window.IsShowName());
    // With no caption the toggle changes nothing, not even the check.
    window.OnRecVideoDataMsg(nullptr);
    const int calls = control.view.captionCalls;
    window.OnCommand(ID_MENU_DISPLAYNAME);
    EXPECT_FALSE(window.IsShowName());
    EXPECT_EQ(control.view.captionCalls, calls);
}

TEST_F(VideoWindow, PictureRectangleLessBorderAndPadAndTooSmallIsNotVisible)
{
    ShowCamera();
    // A one-pixel border inside the 320x240 window: left and top are 1, right is 319, bottom is
    // 239.
    EXPECT_EQ(control.view.position.left, 1);
    EXPECT_EQ(control.view.position.top, 1);
    EXPECT_EQ(control.view.position.right, 319);
    EXPECT_EQ(control.view.position.bottom, 239);
    window.OnCommand(ID_MENU_CAMERACTRL);
    ASSERT_NE(window.CameraPad(), nullptr);
    EXPECT_EQ(control.view.position.bottom, 239 - 20) << "the pad takes exactly 20 pixels";
    // y 219 = 239 - 20 and width 318 = 319 - 1, so the pad sits directly below the picture and
    // inside the border.
    EXPECT_EQ(window.CameraPad()->geometry(), QRect(1, 219, 318, 20));
    // The pad's command goes to the host together with the window's member id.
    window.OnPadCommand(13, PTZ_ZOOM_IN);
    EXPECT_EQ(host.log, "camera 13 5;");
    // The pad's close button; the window closes the pad.
    CSkinButton* close = window.CameraPad()->Button(CDlgCameraCtrl::kCloseId);
    ASSERT_NE(close, nullptr);
    close->click();
    // The pad goes away only after events are processed, hence the wait of up to 5 s.
    maintest::WaitUntil([&] { return window.CameraPad() == nullptr; }, 5000);
    EXPECT_EQ(window.CameraPad(), nullptr);
    EXPECT_EQ(control.view.position.bottom, 239);
    // A window 40 pixels high but 9 wide is not visible, while 12x12 is, so the width alone can
    // rule it out.
    window.resize(9, 40);
    EXPECT_FALSE(window.IsVisibleForRotation());
    window.resize(12, 12);
    EXPECT_TRUE(window.IsVisibleForRotation());
}

TEST_F(VideoWindow, AttachVideoRestartsReceptionOnlyBeforeTheFirstPicture)
{
    window.SetMemberID(13);
    window.SetRecvTag(77);
    // Before any picture, attaching stops reception and restarts it with tag 77, and makes the
    // window the control's render target.
    EXPECT_TRUE(window.AttachVideo(&control));
    EXPECT_EQ(control.log, "stop 13;start 13 tag 77;");
    EXPECT_EQ(control.target, static_cast<IVideoRenderTarget*>(&window));
    EXPECT_EQ(window.VideoRemote(), &control.view);
    // The renderer's first picture, from its own thread.
    PresentFromRenderer(control.target, PatternPicture(160, 120, 1, "李娜"));
    ASSERT_TRUE(maintest::WaitUntil([&] { return window.HasPicture(); }, 5000));
    control.log.clear();
    // Once a picture exists, attaching returns false and sends the control nothing.
    EXPECT_FALSE(window.AttachVideo(&control));
    EXPECT_EQ(control.log, "");
}

TEST_F(VideoWindow, PicturesFromTheRendererThreadArePaintedOnTheUiThread)
{
    ShowCamera();
    QImage red(64, 48, QImage::Format_RGB32);
    red.fill(QColor(220, 20, 20));
    PresentFromRenderer(&window, red);
    ASSERT_TRUE(maintest::WaitUntil([&] { return window.HasPicture(); }, 5000));
    const QImage shot = window.grab().toImage();
    // (160, 120) is the middle of the 320x240 window, well inside the border.
    EXPECT_EQ(QColor(shot.pixel(160, 120)), QColor(220, 20, 20));
    // Before its first picture a shown camera paints the "receiving" placeholder in black.
    Qdlgbase waiting(nullptr);
    waiting.resize(200, 100);
    waiting.show();
    waiting.SetMemberID(17);
    // No control is given, and member 17 has no picture yet, so the window shows the placeholder.
    waiting.SetVideoRemote(&control.view, nullptr);
    EXPECT_EQ(QColor(waiting.grab().toImage().pixel(5, 5)), QColor(Qt::black));
    waiting.SetMemberID(0);
}

TEST_F(VideoWindow, EachPictureFromTheRendererIsTheOnePaintedNextWhateverItsSize)
{
    // The window takes turns between two pictures: every present must show that picture,
    // not the one before it, also when the size changes.
    ShowCamera();
    struct Step {
        int width, height;
        QColor colour;
    };
    // Three 64x48 pictures, two 96x72 and two 64x48, so both turns see the size change, first
    // upward and then back.
    const Step steps[] = {
        {64, 48, QColor(220, 20, 20)},  {64, 48, QColor(20, 200, 20)},  {64, 48, QColor(20, 20, 220)},
        {96, 72, QColor(20, 200, 200)}, {96, 72, QColor(200, 20, 200)}, {64, 48, QColor(120, 120, 120)},
        {64, 48, QColor(200, 200, 20)},
    };
    for (const Step& step : steps) {
        QImage picture(step.width, step.height, QImage::Format_RGB32);
        picture.fill(step.colour);
        PresentFromRenderer(&window, picture);
        ASSERT_TRUE(maintest::WaitUntil([&] { return window.HasPicture(); }, 5000));
        EXPECT_EQ(QColor(window.grab().toImage().pixel(160, 120)), step.colour) << step.width << "x" << step.height;
    }
}

TEST_F(VideoWindow, RecordsIntoTheMembersSafeNameAndShowsTheDot)
{
    // A name with path parts must not escape the record folder.
    ShowCamera("../../etc/张三");
    window.OnCommand(ID_MENU_VREC);
    ASSERT_TRUE(window.IsRecording());
    ASSERT_EQ(recordings.size(), 1u);
    EXPECT_EQ(recordings[0], host.folder + "/" + qv::SafeBaseName("../../etc/张三"));
    EXPECT_EQ(recordings[0].find(".."), std::string::npos);
    EXPECT_TRUE(qv::IsDirectory(host.folder));
    EXPECT_NE(control.view.sink, nullptr) << "the recorder takes the decoded pictures";
    const QImage shot = window.grab().toImage();
    // The dot's middle lies 12 pixels in from the top-right corner at (308, 12); (308, 30) is
    // already outside it.
    EXPECT_EQ(QColor(shot.pixel(320 - 12, 12)), QColor(255, 0, 0)) << "the dot's middle";
    EXPECT_NE(QColor(shot.pixel(320 - 12, 30)), QColor(255, 0, 0));
    // A new member keeps the recording; an empty window ends it.
    window.SetMemberID(17);
    EXPECT_TRUE(window.IsRecording());
    // Member 0 means an empty window, and the recorder then logs "stop".
    window.SetMemberID(0);
    EXPECT_FALSE(window.IsRecording());
    EXPECT_EQ(recordings.back(), "stop");
}

TEST_F(VideoWindow, RecordFolderThatCannotBeMadeSaysSo)
{
    logintest::MessageCapture messages;
    const std::string file = dir.Path() + "/plainfile";
    // A plain file where a directory is expected, so file/sub cannot be created.
    ASSERT_TRUE(qv::WriteFileAtomic(file, "x", 0600));
    host.folder = file + "/sub";
    ShowCamera();
    EXPECT_FALSE(window.StartRecord());
    EXPECT_FALSE(window.IsRecording());
    // Exactly one message, and it must name the record folder.
    ASSERT_EQ(messages.texts.size(), 1u);
    EXPECT_NE(messages.texts[0].find("record folder"), std::string::npos) << messages.texts[0];
}

TEST_F(VideoWindow, MenuReflectsTheStateAndRoutesCommands)
{
    ShowCamera();
    // BuildContextMenu reads the room state from the host, so it is set before the menu is built.
    host.room = Attendee();
    host.room.manageRight = true;
    host.room.layoutId = 9;
    QMenu* menu = window.BuildContextMenu();
    std::map<UINT, QAction*> actions;
    // Submenus are walked recursively and separators are skipped, and each action is keyed by the
    // command id held in its data.
    std::function<void(QMenu*)> walk = [&](QMenu* m) {
        for (QAction* a : m->actions()) {
            if (a->menu())
                walk(a->menu());
            else if (!a->isSeparator())
                actions[a->data().toUInt()] = a;
        }
    };
    walk(menu);
    // 17 main commands plus 7 in the layouts submenu, as in the item-order test.
    EXPECT_EQ(actions.size(), 24u);
    EXPECT_EQ(actions[32841]->text(), "Close video");
    EXPECT_TRUE(actions[32909]->isChecked());
    EXPECT_FALSE(actions[32902]->isChecked());
    EXPECT_TRUE(actions[32809]->isEnabled());
    EXPECT_FALSE(actions[32805]->isEnabled());
    actions[32902]->trigger();
    actions[32809]->trigger();
    // The commands reach the host in the order they were triggered.
    EXPECT_EQ(host.log, "command 32902;full 13 on;");
    // Closing the video of a full-screen window also leaves full screen.
    host.log.clear();
    // Closing goes through the host in this order: close, leave full screen, then unrotate.
    window.OnCommand(ID_MENU_CLOSEVIDEO);
    EXPECT_EQ(host.log, "close 13;full 13 off;unrotate;");
}

TEST_F(VideoWindow, GoingAwayStopsTheView)
{
    auto shown = std::make_unique<Qdlgbase>(nullptr);
    shown->SetMemberID(13);
    shown->SetVideoRemote(&control.view, &control);
    // Destroying a window that has a control stops reception through that control for member 13.
    shown.reset();
    EXPECT_EQ(control.log, "stop 13;");
    // A preview view without a control is stopped as a preview.
    auto preview = std::make_unique<Qdlgbase>(nullptr);
    preview->SetMemberID(8);
    preview->SetVideoRemote(&control.view, nullptr);
    preview.reset();
    // Without a control, only the view itself is stopped, once.
    EXPECT_EQ(control.view.stops, 1);
}
