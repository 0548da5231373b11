// Screen broadcast and remote assistance between two clients in a room, through the
// reference screen servers, over one synthetic desktop: what the other member's window
// shows in pixels, and the steering events that reach the sharer's desktop.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <chrono>
#include <string>
#include <thread>

#include "client/panels/CaptureOutline.h"
#include "client/panels/CommandIds.h"
#include "client/panels/DlgRCFloatBtn.h"
#include "client/panels/DlgRemoteControl.h"
#include "client/panels/DlgScreenShare.h"
#include "client/panels/DlgUserList.h"
#include "client/panels/UserListBox.h"
#include "client/panels/ScreenView.h"
#include "client/tests/MainTestEnv.h"
#include "client/tests/ScreenTestEnv.h"
#include "client/tests/UserListSupport.h"
#include "common/LangText.h"
#include "common/ui/DlgMessageBox.h"
#include "common/ui/TransparentStatic.h"
#include "outside/screen/RemoteControl.h"
#include "outside/screen/RemoteControlProtocol.h"

namespace maintest {
namespace {

// Sharp-edged shapes and small print, so every tile travels losslessly.
void PaintDesktop(CSyntheticScreen& screen)
{
    int w = 0, h = 0;
    screen.ScreenSize(w, h);
    screen.Fill(0, 0, w, h, 0x00204060);
    for (int y = 0; y < h; y += 40)
        for (int x = (y / 40 % 2) * 40; x < w; x += 80)
            screen.Fill(x, y, 40, 40, 0x00E0C020 ^ static_cast<std::uint32_t>(x * 7 + y));
    screen.Fill(100, 100, 300, 120, 0x00FFFFFF);
    for (int x = 110; x < 390; x += 6)
        screen.Fill(x, 150, 3, 9, 0x00000000);
}

// Whether the picture shows the desktop's area exactly (the X byte left out).
bool ShowsArea(const QImage& picture, CSyntheticScreen& screen, QRect area)
{
    int w = 0, h = 0;
    screen.ScreenSize(w, h);
    area = area.intersected(QRect(0, 0, w, h));
    if (area.isEmpty() || picture.size() != area.size())
        return false;
    ScreenImage want;
    screen.Grab(area.x(), area.y(), area.width(), area.height(), want);
    const QImage rgb = picture.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < area.height(); ++y) {
        const auto* got = reinterpret_cast<const std::uint32_t*>(rgb.constScanLine(y));
        const auto* exp = reinterpret_cast<const std::uint32_t*>(want.Row(y));
        for (int x = 0; x < area.width(); ++x) {
            if ((got[x] & 0xFFFFFF) != (exp[x] & 0xFFFFFF))
                return false;
        }
    }
    return true;
}

void SaveShot(QWidget* window, const QString& name)
{
    const char* dir = std::getenv("QUVELAN_SHOT_DIR");
    if (dir == nullptr || *dir == '\0')
        return;
    window->grab().save(QString::fromLocal8Bit(dir) + QLatin1Char('/') + name + QStringLiteral(".png"));
}

// The request box not answered yet (answered ones delete themselves later).
CDlgMessageBox* OpenQuestion(QWidget& dialog)
{
    for (CDlgMessageBox* box : dialog.findChildren<CDlgMessageBox*>()) {
        if (box->Result() == 0)
            return box;
    }
    return nullptr;
}

class ScreenShareRoom : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override
    {
        PaintDesktop(desktop.Screen());
        ASSERT_NO_FATAL_FAILURE(EnterChairAndMember(servers, chair, member));
        chairId = chair->GetMyUserID();
        memberId = member->GetMyUserID();
        // Both clients' broadcast sessions are logged in.
        ASSERT_TRUE(WaitUntil([&] { return screens.Broadcast().LoggedIn() == 2; }));
    }
    QString Language() const { return GetParam()[0] == 'E' ? QStringLiteral("en") : QStringLiteral("zh"); }
    // The member asks the chair for remote assistance: the chair's open question, null when
    // none came.
    CDlgMessageBox* AskChair()
    {
        member->ScreenShareController().SendRemoteControlRequest(chairId, 1);
        CDlgMessageBox* box = nullptr;
        WaitUntil([&] { return (box = OpenQuestion(*chair->RemoteControl())) != nullptr; });
        return box;
    }

    // The chair accepts the member's request: the member's window views the whole desktop
    // (null when it does not come to that).
    CDlgRemoteControl* AssistanceViewed()
    {
        CDlgRemoteControl* viewer = member->RemoteControl();
        CDlgMessageBox* box = AskChair();
        if (box == nullptr)
            return nullptr;
        box->OnOK();
        const bool viewed = WaitUntil([&] {
            return viewer->SessionState() == 2 && viewer->LoggedIn() &&
                   ShowsArea(viewer->View()->Picture(), desktop.Screen(), QRect(0, 0, 1024, 768));
        });
        return viewed ? viewer : nullptr;
    }

    // The chair presents and broadcasts his screen: the member's window once it shows a
    // picture of it (null when it does not come to that).
    CDlgScreenShare* ChairBroadcasts()
    {
        chair->OnCommand(ID_MENU_PRE, 0);
        if (!WaitUntil([&] { return chair->GetMyLeadingStatus() == 2; }))
            return nullptr;
        chair->OnCommand(ID_MENU_STARTSCREEN, 0);
        CDlgScreenShare* shown = member->ScreenShare();
        const bool viewed =
            WaitUntil([&] { return shown->ViewedUser() == chairId && !shown->View()->Picture().isNull(); });
        return viewed ? shown : nullptr;
    }

    ClientDir dir{GetParam()};
    logintest::MessageCapture messages;
    SyntheticDesktop desktop{1024, 768};
    ScreenServers screens;
    Servers servers{{{"alice", "secret1"}, {"bob", "secret2"}}, 0, true, screens.Port()};
    std::unique_ptr<QMainFrame> chair, member;
    WORD chairId = 0, memberId = 0;
};

TEST_P(ScreenShareRoom, APresentersBroadcastShowsOnTheOtherMembersWindowUntilItStops)
{
    chair->OnCommand(ID_MENU_PRE, 0);
    ASSERT_TRUE(WaitUntil([&] { return chair->GetMyLeadingStatus() == 2; }));
    chair->OnCommand(ID_MENU_STARTSCREEN, 0);
    CDlgScreenShare* shown = member->ScreenShare();
    ASSERT_TRUE(WaitUntil([&] { return shown->ViewedUser() == chairId; }));
    const QRect sent = chair->ScreenShare()->SendRect();
    ASSERT_TRUE(WaitUntil([&] { return ShowsArea(shown->View()->Picture(), desktop.Screen(), sent); }))
        << "sent area " << sent.x() << "," << sent.y() << " " << sent.width() << "x" << sent.height();

    // What changes on the presenter's desktop follows.
    desktop.Screen().Fill(sent.x() + 10, sent.y() + 10, 50, 30, 0x0000FF00);
    EXPECT_TRUE(WaitUntil([&] { return ShowsArea(shown->View()->Picture(), desktop.Screen(), sent); }));
    // The presenter's window moves on the desktop: the area sent goes with it.
    chair->move(chair->pos() + QPoint(37, 23));
    ASSERT_TRUE(WaitUntil([&] { return chair->ScreenShare()->SendRect() != sent; }));
    const QRect moved = chair->ScreenShare()->SendRect();
    EXPECT_TRUE(WaitUntil([&] { return ShowsArea(shown->View()->Picture(), desktop.Screen(), moved); }));
    shown->resize(640, 400);
    shown->show();
    QCoreApplication::processEvents();
    SaveShot(shown, QStringLiteral("screen_broadcast_view_") + Language());

    chair->OnCommand(ID_MENU_STOPSCREEN, 0);
    EXPECT_TRUE(WaitUntil([&] { return shown->ViewedUser() == 0 && screens.Broadcast().Viewers(chairId) == 0; }));
}

// The presenter's link drops and another member's program takes his id at the screen
// server. The presenter is told at once, in his language, that his broadcast stopped and
// why; the member's view of him ends. Once the id is free the presenter is back in, says
// so once, and the member sees his screen again.
TEST_P(ScreenShareRoom, APresenterWhoseIdIsTakenIsToldAndIsBackWhenItIsFree)
{
    CDlgScreenShare* shown = ChairBroadcasts();
    ASSERT_NE(shown, nullptr);

    screens.Broadcast().TakeId(chairId);
    const std::string taken = LoadLangString("IDS_LOGINBROADSEVERFAIL") + " Err=" + std::to_string(kLoginIdTaken);
    const std::string stopped = LoadLangString("IDS_STOPSENDSCREENBROSER");
    EXPECT_TRUE(WaitUntil([&] { return History(*chair).find(taken) != std::string::npos; }));
    EXPECT_NE(History(*chair).find(stopped), std::string::npos);
    EXPECT_TRUE(WaitUntil([&] { return shown->ViewedUser() == 0; }));
    EXPECT_EQ(screens.Broadcast().Viewers(chairId), 0);
    SaveShot(chair.get(), QStringLiteral("screen_broadcast_id_taken_") + Language());

    screens.Broadcast().ReleaseId(chairId);
    const std::string back = LoadLangString("IDS_RELOGINBROADSEVEROK");
    EXPECT_TRUE(WaitUntil([&] { return History(*chair).find(back) != std::string::npos; }));
    const QRect sent = chair->ScreenShare()->SendRect();
    EXPECT_TRUE(WaitUntil(
        [&] { return shown->ViewedUser() == chairId && ShowsArea(shown->View()->Picture(), desktop.Screen(), sent); }));
    const std::string history = History(*chair);
    EXPECT_EQ(history.find(taken), history.rfind(taken));
}

// The presenter announces his broadcast again (as he does once his sending is established
// and after a lost link, or as often as he likes): a view that shows his screen goes on,
// it does not start again from no picture.
TEST_P(ScreenShareRoom, AnAnnouncementOfTheBroadcastViewedKeepsTheViewRunning)
{
    CDlgScreenShare* shown = ChairBroadcasts();
    ASSERT_NE(shown, nullptr);

    const auto again = ShareAnnouncement{1, chairId, kScreenPassword}.Body();
    for (int i = 0; i < 10; ++i)
        chair->SendUserData(0, TD_SCREEN_BROADCAST, again.data(), static_cast<WORD>(again.size()));
    // The grant comes after them: once it is in, so are they (a restarted view would have
    // been cleared on the way).
    chair->ScreenShareController().SendScreenControlRight(memberId, 1);
    bool cleared = false;
    ASSERT_TRUE(WaitUntil([&] {
        cleared = cleared || shown->View()->Picture().isNull();
        return shown->ControlRight() == 1;
    }));
    EXPECT_FALSE(cleared || shown->View()->Picture().isNull());
    EXPECT_EQ(shown->ViewedUser(), chairId);
}

// The presenter's screen as he sees it: the desktop, and over it his main window except
// where the hole is cut.
QImage PresenterScreen(QWidget& main, CSyntheticScreen& screen)
{
    int w = 0, h = 0;
    screen.ScreenSize(w, h);
    ScreenImage all;
    screen.Grab(0, 0, w, h, all);
    QImage shown = QImage(all.bgrx.data(), w, h, static_cast<qsizetype>(all.Stride()), QImage::Format_RGB32).copy();
    QPainter painter(&shown);
    const QPoint at = main.mapToGlobal(QPoint(0, 0));
    if (!main.mask().isEmpty())
        painter.setClipRegion(main.mask().translated(at));
    painter.drawPixmap(at, main.grab());
    return shown;
}

void SaveShot(const QImage& image, const QString& name)
{
    const char* dir = std::getenv("QUVELAN_SHOT_DIR");
    if (dir != nullptr && *dir != '\0')
        image.save(QString::fromLocal8Bit(dir) + QLatin1Char('/') + name + QStringLiteral(".png"));
}

bool Grabbed(SyntheticDesktop& desktop, const QRect& area, std::size_t from = 0)
{
    const std::vector<GrabbedArea> grabs = desktop.Grabs();
    const GrabbedArea want{area.x(), area.y(), area.width(), area.height()};
    for (std::size_t i = from; i < grabs.size(); ++i)
        if (grabs[i] == want)
            return true;
    return false;
}

// The presenter's main area becomes a see-through frame: the window there is hidden, a
// hole of its shape is cut out of the main window and outlined, and exactly what lies
// behind it reaches the other member. Moving the frame holds the sending until the frame
// stands still, then the new area is sent.
TEST_P(ScreenShareRoom, ThePresentersFrameIsWhatIsSentAndMovingItPausesThenSendsTheNewArea)
{
    chair->OnCommand(ID_MENU_PRE, 0);
    ASSERT_TRUE(WaitUntil([&] { return chair->GetMyLeadingStatus() == 2; }));
    CDlgScreenShare* frame = chair->ScreenShare();
    // The own presenter role hides the window's own area (the frame is what shows).
    EXPECT_FALSE(frame->mask().isEmpty());
    EXPECT_FALSE(frame->mask().intersects(frame->rect()));
    chair->OnCommand(ID_MENU_STARTSCREEN, 0);
    CDlgScreenShare* shown = member->ScreenShare();
    ASSERT_TRUE(WaitUntil([&] { return shown->ViewedUser() == chairId; }));

    ASSERT_TRUE(frame->IsTracking());
    EXPECT_FALSE(frame->isVisible());
    const QRect hole = frame->HoleRect();
    EXPECT_EQ(hole, frame->geometry());
    EXPECT_FALSE(chair->mask().contains(hole.center()));
    EXPECT_TRUE(chair->mask().contains(hole.topLeft() - QPoint(3, 3)));
    EXPECT_TRUE(frame->Outline()->isVisible());
    const QRect sent = frame->SendRect();
    EXPECT_EQ(sent, QRect(chair->mapToGlobal(hole.topLeft()), hole.size()));
    ASSERT_TRUE(WaitUntil([&] { return ShowsArea(shown->View()->Picture(), desktop.Screen(), sent); }));
    SaveShot(PresenterScreen(*chair, desktop.Screen()), QStringLiteral("capture_frame_presenter_") + Language());
    shown->resize(sent.size());
    QCoreApplication::processEvents();
    SaveShot(shown, QStringLiteral("capture_frame_viewer_") + Language());

    // The main window moves; the frame's next look sees it and holds the sending. The UI
    // thread takes no further step here, so the frame stays held while the session runs on.
    chair->move(chair->pos() + QPoint(29, 17));
    frame->BorderStep();
    const QRect moved = frame->SendRect();
    ASSERT_EQ(moved, sent.translated(29, 17));
    EXPECT_TRUE(frame->IsMovePaused());
    const std::size_t before = desktop.Grabs().size();
    std::this_thread::sleep_for(std::chrono::milliseconds(4 * CRemoteControl::kFrameIntervalMs));
    // At most the picture being taken when the hold came, and never of the new area.
    EXPECT_LE(desktop.Grabs().size(), before + 1);
    EXPECT_FALSE(Grabbed(desktop, moved, before));

    // Standing still, the frame sends again, the new area.
    frame->BorderStep();
    EXPECT_FALSE(frame->IsMovePaused());
    EXPECT_TRUE(WaitUntil([&] { return Grabbed(desktop, moved, before); }));
    desktop.Screen().Fill(moved.x() + 5, moved.y() + 5, 60, 20, 0x00FF00FF);
    EXPECT_TRUE(WaitUntil([&] { return ShowsArea(shown->View()->Picture(), desktop.Screen(), moved); }));
}

// Another member taking the presenter role undoes the old presenter's frame: the hole is
// closed, the outline gone, the frame no longer follows.
TEST_P(ScreenShareRoom, APresenterChangeUndoesTheFrame)
{
    chair->OnCommand(ID_MENU_PRE, 0);
    ASSERT_TRUE(WaitUntil([&] { return chair->GetMyLeadingStatus() == 2; }));
    chair->OnCommand(ID_MENU_STARTSCREEN, 0);
    CDlgScreenShare* frame = chair->ScreenShare();
    ASSERT_TRUE(WaitUntil([&] { return member->ScreenShare()->ViewedUser() == chairId; }));
    ASSERT_TRUE(frame->IsTracking());

    member->OnCommand(ID_MENU_PRE, 0);
    ASSERT_TRUE(WaitUntil([&] { return member->GetMyLeadingStatus() == 2 && chair->GetMyLeadingStatus() == 0; }));
    EXPECT_FALSE(frame->IsTracking());
    EXPECT_TRUE(chair->mask().isEmpty());
    EXPECT_FALSE(frame->Outline()->isVisible());
    EXPECT_TRUE(frame->mask().isEmpty());
    EXPECT_TRUE(WaitUntil([&] { return member->ScreenShare()->ViewedUser() == 0; }));
}

// The window's picture under a title bar with its caption.
QImage WithTitleBar(QWidget& window)
{
    constexpr int kBar = 28;
    const QPixmap inside = window.grab();
    QImage shown(inside.width(), inside.height() + kBar, QImage::Format_RGB32);
    shown.fill(QColor(0x3C, 0x3C, 0x3C));
    QPainter painter(&shown);
    painter.setPen(Qt::white);
    painter.drawText(QRect(8, 0, shown.width() - 16, kBar), Qt::AlignVCenter | Qt::AlignLeft, window.windowTitle());
    painter.drawPixmap(0, kBar, inside);
    return shown;
}

TEST_P(ScreenShareRoom, RemoteAssistanceIsAskedAcceptedViewedSteeredAndEnded)
{
    CDlgRemoteControl* sharer = chair->RemoteControl();
    CDlgRemoteControl* viewer = member->RemoteControl();
    CDlgMessageBox* box = AskChair();
    ASSERT_NE(box, nullptr);
    EXPECT_NE(box->MessageText()->text().indexOf(QString::number(memberId)), -1);
    SaveShot(box, QStringLiteral("remote_assistance_request_") + Language());
    box->OnOK();  // yes

    ASSERT_TRUE(WaitUntil([&] { return viewer->SessionState() == 2 && viewer->LoggedIn(); }));
    EXPECT_EQ(sharer->SessionState(), 1);
    EXPECT_EQ(viewer->Peer(), chairId);
    EXPECT_TRUE(viewer->isVisible());
    EXPECT_FALSE(sharer->isVisible());
    EXPECT_TRUE(sharer->FloatButton()->isVisible());
    ASSERT_TRUE(
        WaitUntil([&] { return ShowsArea(viewer->View()->Picture(), desktop.Screen(), QRect(0, 0, 1024, 768)); }));
    SaveShot(viewer, QStringLiteral("remote_assistance_view_") + Language());
    // The caption comes from the language file, as the desktop's title bar shows it.
    EXPECT_EQ(viewer->windowTitle(),
              Language() == QStringLiteral("en") ? QStringLiteral("Remote assistance") : QStringLiteral("远程协助"));
    SaveShot(WithTitleBar(*viewer), QStringLiteral("remote_assistance_window_") + Language());

    // A key and a click in the viewer's window reach the sharer's desktop.
    QKeyEvent key(QEvent::KeyPress, Qt::Key_K, Qt::NoModifier, QStringLiteral("k"));
    QCoreApplication::sendEvent(viewer->View(), &key);
    ASSERT_TRUE(WaitUntil([&] {
        for (const auto& e : desktop.Injected()) {
            if (e.message == 0x0100 && e.wParam == 'K')
                return true;
        }
        return false;
    }));

    // The viewer ends it: both sides are idle and the servers forget them.
    viewer->close();
    EXPECT_EQ(viewer->SessionState(), 0);
    EXPECT_TRUE(WaitUntil([&] { return sharer->SessionState() == 0 && screens.Assistance().LoggedIn() == 0; }));
    EXPECT_FALSE(sharer->FloatButton()->isVisible());
    EXPECT_FALSE(viewer->isVisible());
}

// The sharer's link drops while his helper views, and another member's program takes his
// id at the assistance server. The sharer is told at once, in his language; the helper's
// view ends and his window hides. Once the id is free the sharer is back in, shares again
// and the helper sees his desktop again.
TEST_P(ScreenShareRoom, ASharerWhoseIdIsTakenIsToldAndHisHelperViewsHimAgainWhenItIsFree)
{
    CDlgRemoteControl* viewer = AssistanceViewed();
    ASSERT_NE(viewer, nullptr);
    screens.Assistance().TakeId(chairId);
    const std::string taken = LoadLangString("IDS_LOGINBROADSEVERFAIL") + " Err=" + std::to_string(kLoginIdTaken);
    EXPECT_TRUE(WaitUntil([&] { return History(*chair).find(taken) != std::string::npos; }));
    EXPECT_TRUE(WaitUntil([&] { return !viewer->isVisible(); }));
    EXPECT_NE(History(*member).find(LoadLangString("IDS_STOPCONTROL")), std::string::npos);
    EXPECT_EQ(screens.Assistance().Viewers(chairId), 0);

    screens.Assistance().ReleaseId(chairId);
    EXPECT_TRUE(WaitUntil([&] {
        return viewer->isVisible() && ShowsArea(viewer->View()->Picture(), desktop.Screen(), QRect(0, 0, 1024, 768)) &&
               screens.Assistance().Viewers(chairId) == 1;
    }));
    const std::string history = History(*chair);
    EXPECT_EQ(history.find(taken), history.rfind(taken));
}

// A member who already views asks; a second member's request is then accepted too.
TEST(ScreenShareThree, ASecondAcceptedRequestEndsTheFirstViewersAssistance)
{
    ClientDir dir;
    logintest::MessageCapture messages;
    SyntheticDesktop desktop{320, 240};
    ScreenServers screens;
    Servers servers{{{"alice", "secret1"}, {"bob", "secret2"}, {"carol", "secret3"}}, 0, true, screens.Port()};
    std::unique_ptr<QMainFrame> alice, bob, carol;
    ASSERT_NO_FATAL_FAILURE(EnterChairAndTwoMembers(servers, alice, bob, carol));
    const WORD aliceId = alice->GetMyUserID(), carolId = carol->GetMyUserID();
    // Every client knows the screen server (its broadcast session is in).
    ASSERT_TRUE(WaitUntil([&] { return screens.Broadcast().LoggedIn() == 3; }));
    CDlgRemoteControl* sharer = alice->RemoteControl();
    auto accept = [&](QMainFrame& asker) {
        asker.ScreenShareController().SendRemoteControlRequest(aliceId, 1);
        CDlgMessageBox* box = nullptr;
        ASSERT_TRUE(WaitUntil([&] { return (box = OpenQuestion(*sharer)) != nullptr; }));
        box->OnOK();
    };
    ASSERT_NO_FATAL_FAILURE(accept(*bob));
    ASSERT_TRUE(
        WaitUntil([&] { return bob->RemoteControl()->SessionState() == 2 && bob->RemoteControl()->LoggedIn(); }));

    // A stop from someone who is not the peer changes nothing.
    carol->ScreenShareController().SendRemoteControlRequest(aliceId, 0);
    ASSERT_NO_FATAL_FAILURE(accept(*carol));
    ASSERT_TRUE(WaitUntil([&] { return carol->RemoteControl()->SessionState() == 2; }));
    EXPECT_EQ(sharer->Peer(), carolId);
    EXPECT_EQ(sharer->SessionState(), 1);
    // Bob was told that the sharing stopped.
    EXPECT_TRUE(WaitUntil([&] { return bob->RemoteControl()->SessionState() == 0; }));
    EXPECT_TRUE(WaitUntil(
        [&] { return ShowsArea(carol->RemoteControl()->View()->Picture(), desktop.Screen(), QRect(0, 0, 320, 240)); }));
    EXPECT_TRUE(WaitUntil([&] { return screens.Assistance().Viewers(aliceId) == 1; }));

    // Bob, no longer the peer, cannot end carol's assistance, nor take it over with an
    // accepted reply she never asked him for.
    bob->ScreenShareController().SendRemoteControlReply(carolId, 2);
    bob->ScreenShareController().SendRemoteControlReply(carolId, 1);
    bob->ScreenShareController().SendRemoteControlRequest(carolId, 1);  // comes after them: once shown, they are in
    ASSERT_TRUE(WaitUntil([&] { return carol->RemoteControl()->IsAsking(bob->GetMyUserID()); }));
    EXPECT_EQ(carol->RemoteControl()->SessionState(), 2);
    EXPECT_EQ(carol->RemoteControl()->Peer(), aliceId);
    EXPECT_TRUE(carol->RemoteControl()->LoggedIn());
}

// The room's broadcast record is written by whoever likes: a member who comes in later
// views it only when it names the presenter.
TEST(ScreenShareThree, ANewcomerViewsTheRoomsBroadcastRecordOnlyWhenThePresenterWroteIt)
{
    ClientDir dir;
    logintest::MessageCapture messages;
    TraceCapture trace;
    SyntheticDesktop desktop{320, 240};
    ScreenServers screens;
    Servers servers{
        {{"alice", "secret1"}, {"bob", "secret2"}, {"carol", "secret3"}, {"dave", "secret4"}}, 0, true, screens.Port()};
    std::unique_ptr<QMainFrame> alice, bob;
    ASSERT_NO_FATAL_FAILURE(EnterChairAndMember(servers, alice, bob));
    const WORD bobId = bob->GetMyUserID();
    ASSERT_TRUE(WaitUntil([&] { return screens.Broadcast().LoggedIn() == 2; }));
    // Bob, no presenter, writes the record and sends his screen, as a client of his own would.
    ASSERT_TRUE(bob->ScreenShareController().StartScreenBroadcast());
    ASSERT_TRUE(WaitUntil([&] {
        const ST_CONFERENCE_INFO* room = alice->ConfInfo();
        return room != nullptr &&
               ShareAnnouncement::ReadRecord(room->bPrivateData + CPD_SCREEN_BROADCAST).userId == bobId;
    }));

    std::unique_ptr<QMainFrame> carol = LoginFrame(servers, "carol", "secret3");
    ASSERT_TRUE(carol);
    const std::string refusal = "CPD_SCREEN_BROADCAST from " + std::to_string(bobId) + " refused";
    // Alice, in the room, refused the record when bob wrote it; carol reads it once her
    // screen session is logged in, and refuses it too.
    ASSERT_TRUE(
        WaitUntil([&] { return History(*carol).find(LoadLangString("IDS_LOGINBROADSEVEROK")) != std::string::npos; }));
    ASSERT_TRUE(WaitUntil([&] { return trace.Find(refusal, trace.Find(refusal) + 1) >= 0; }));
    EXPECT_EQ(carol->ScreenShare()->ViewedUser(), 0);
    EXPECT_EQ(carol->ScreenShareController().ScreenBroadcastState(), 0);
    EXPECT_EQ(screens.Broadcast().Viewers(bobId), 0);

    // Once bob presents, the same record is his broadcast for the next newcomer.
    alice->AwardLeading(bobId, 2);
    ASSERT_TRUE(WaitUntil([&] { return bob->GetMyLeadingStatus() == 2; }));
    std::unique_ptr<QMainFrame> dave = LoginFrame(servers, "dave", "secret4");
    ASSERT_TRUE(dave);
    EXPECT_TRUE(WaitUntil([&] { return dave->ScreenShare()->ViewedUser() == bobId; }));
    EXPECT_TRUE(WaitUntil([&] { return screens.Broadcast().Viewers(bobId) == 1; }));
    EXPECT_EQ(carol->ScreenShare()->ViewedUser(), 0);
}

// Whether a key-down of that virtual key reached the sharer's desktop.
bool Injected(SyntheticDesktop& desktop, std::uint32_t key)
{
    for (const auto& e : desktop.Injected()) {
        if (e.message == 0x0100 && e.wParam == key)
            return true;
    }
    return false;
}

// The presenter decides who steers his broadcast: a viewer who gives himself the right
// types in vain; the one the presenter grants it to is heard, until it is revoked.
TEST_P(ScreenShareRoom, OnlyAViewerThePresenterGrantedSteersTheBroadcast)
{
    CDlgScreenShare* shown = ChairBroadcasts();
    ASSERT_NE(shown, nullptr);
    auto type = [&](Qt::Key key, const char* text) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString::fromLatin1(text));
        QCoreApplication::sendEvent(shown->View(), &press);
    };

    shown->SetControlRight(1);  // as a forged grant would
    type(Qt::Key_X, "x");
    ASSERT_TRUE(WaitUntil([&] { return screens.Broadcast().InputsReceived() == 1; }));

    chair->ScreenShareController().SendScreenControlRight(memberId, 1);
    ASSERT_TRUE(WaitUntil([&] { return screens.Broadcast().MaySteer(chairId, memberId); }));
    type(Qt::Key_Y, "y");
    ASSERT_TRUE(WaitUntil([&] { return Injected(desktop, 'Y'); }));
    EXPECT_FALSE(Injected(desktop, 'X'));

    chair->ScreenShareController().SendScreenControlRight(memberId, 0);
    ASSERT_TRUE(
        WaitUntil([&] { return shown->ControlRight() == 0 && !screens.Broadcast().MaySteer(chairId, memberId); }));
    shown->SetControlRight(1);
    type(Qt::Key_Z, "z");
    ASSERT_TRUE(WaitUntil([&] { return screens.Broadcast().InputsReceived() == 3; }));
    chair->OnCommand(ID_MENU_STOPSCREEN, 0);
    ASSERT_TRUE(WaitUntil([&] { return shown->ViewedUser() == 0; }));
    EXPECT_FALSE(Injected(desktop, 'Z'));
}

// A key pressed in the window.
void Type(QWidget* view, Qt::Key key, const char* text)
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString::fromLatin1(text));
    QCoreApplication::sendEvent(view, &press);
}

// The presenter's tick on the member's row, by a right click and "Let steer my shared
// screen"; false when the row or the item is missing.
bool ClickSteerItem(QMainFrame& presenter, WORD member)
{
    CUserListBox& list = *presenter.UserList()->ListBox();
    return userlisttest::RightClick(list, member) && userlisttest::ClickItem(list.ShownMenu(), ID_USER_AWARDSCREEN);
}

// The presenter ticks a member whose screen session is not in: the server has nobody to
// give the right to, and the tick goes. Once the member is in, one click grants it.
TEST_P(ScreenShareRoom, AnAllowTheServerCouldNotGiveUnticksAndOneClickGrantsAgain)
{
    member->ScreenShareController().Logout();
    ASSERT_TRUE(WaitUntil([&] { return screens.Broadcast().LoggedIn() == 1; }));
    chair->OnCommand(ID_MENU_PRE, 0);
    ASSERT_TRUE(WaitUntil([&] { return chair->GetMyLeadingStatus() == 2; }));
    chair->OnCommand(ID_MENU_STARTSCREEN, 0);
    ASSERT_TRUE(WaitUntil([&] { return chair->ScreenShareController().ScreenBroadcastState() == 1; }));
    CUserListBox& list = *chair->UserList()->ListBox();

    ASSERT_TRUE(ClickSteerItem(*chair, memberId));
    EXPECT_TRUE(list.IsScreenControlGranted(memberId));
    ASSERT_TRUE(WaitUntil([&] { return !list.IsScreenControlGranted(memberId); }));

    member->ScreenShareController().Login();
    CDlgScreenShare* shown = member->ScreenShare();
    ASSERT_TRUE(WaitUntil([&] { return shown->ViewedUser() == chairId && !shown->View()->Picture().isNull(); }));
    ASSERT_TRUE(ClickSteerItem(*chair, memberId));
    ASSERT_TRUE(
        WaitUntil([&] { return screens.Broadcast().MaySteer(chairId, memberId) && shown->ControlRight() == 1; }));
    EXPECT_TRUE(list.IsScreenControlGranted(memberId));
    Type(shown->View(), Qt::Key_G, "g");
    EXPECT_TRUE(WaitUntil([&] { return Injected(desktop, 'G'); }));
}

// A right that ends at the sharer (the member's screen session is gone) unticks his row
// in the presenter's member list; the next click grants, not revokes.
TEST_P(ScreenShareRoom, AnEndedRightUnticksThePresentersList)
{
    chair->OnCommand(ID_MENU_PRE, 0);
    ASSERT_TRUE(WaitUntil([&] { return chair->GetMyLeadingStatus() == 2; }));
    chair->OnCommand(ID_MENU_STARTSCREEN, 0);
    ASSERT_TRUE(WaitUntil([&] { return member->ScreenShare()->ViewedUser() == chairId; }));
    CUserListBox& list = *chair->UserList()->ListBox();
    ASSERT_TRUE(ClickSteerItem(*chair, memberId));
    ASSERT_TRUE(WaitUntil([&] { return screens.Broadcast().MaySteer(chairId, memberId); }));

    member->ScreenShareController().Logout();
    ASSERT_TRUE(WaitUntil([&] { return !list.IsScreenControlGranted(memberId); }));
    EXPECT_FALSE(screens.Broadcast().MaySteer(chairId, memberId));
    ASSERT_TRUE(userlisttest::RightClick(list, memberId));
    EXPECT_EQ(userlisttest::Describe(list.ShownMenu()).indexOf(QStringLiteral("32868*")), -1);
    list.ShownMenu()->close();
}

// Only the steering member's link to the screen server drops and comes back: the view
// resumes and his keys reach the presenter's desktop again; the tick stays.
TEST_P(ScreenShareRoom, TheSteeringMembersLinkCutAndRestoredSteersTheBroadcastAgain)
{
    CDlgScreenShare* shown = ChairBroadcasts();
    ASSERT_NE(shown, nullptr);
    ASSERT_TRUE(ClickSteerItem(*chair, memberId));
    ASSERT_TRUE(
        WaitUntil([&] { return screens.Broadcast().MaySteer(chairId, memberId) && shown->ControlRight() == 1; }));
    auto type = [&](Qt::Key key, const char* text) { Type(shown->View(), key, text); };
    type(Qt::Key_Y, "y");
    ASSERT_TRUE(WaitUntil([&] { return Injected(desktop, 'Y'); }));

    const std::string back = LoadLangString("IDS_RECEIVESCREENBROSER");
    const std::size_t before = History(*member).rfind(back);
    screens.Broadcast().CutLink(memberId);
    // The view link came back and the view was resumed (what the status line then says).
    ASSERT_TRUE(WaitUntil([&] {
        const std::string history = History(*member);
        const std::size_t at = history.rfind(back);
        return at != std::string::npos && (before == std::string::npos || at > before);
    }));
    type(Qt::Key_U, "u");
    EXPECT_TRUE(WaitUntil([&] { return Injected(desktop, 'U'); }));
    EXPECT_TRUE(chair->UserList()->ListBox()->IsScreenControlGranted(memberId));
}

// Remote assistance: only the viewer's link drops and comes back; "the link is back" and
// he steers the sharer's screen again.
TEST_P(ScreenShareRoom, RemoteAssistanceSteersAgainAfterTheViewersLinkIsBack)
{
    CDlgRemoteControl* viewer = AssistanceViewed();
    ASSERT_NE(viewer, nullptr);
    auto type = [&](Qt::Key key, const char* text) { Type(viewer->View(), key, text); };
    type(Qt::Key_K, "k");
    ASSERT_TRUE(WaitUntil([&] { return Injected(desktop, 'K'); }));

    TraceCapture trace;
    screens.Assistance().CutLink(memberId);
    const std::string back = "CDlgRemoteControl::OnLinkStatus " + std::to_string(memberId) + ": 1";
    ASSERT_TRUE(WaitUntil([&] { return trace.Find(back) >= 0; }));
    type(Qt::Key_J, "j");
    EXPECT_TRUE(WaitUntil([&] { return Injected(desktop, 'J'); }));
    EXPECT_EQ(viewer->SessionState(), 2);
}

// The sharer says yes again once its sending is established, and that word may come
// late: the viewer keeps its session and its picture, so a key typed right then reaches
// the sharer.
TEST_P(ScreenShareRoom, ARepeatedAcceptanceKeepsTheViewersSessionAndKeys)
{
    CDlgRemoteControl* viewer = AssistanceViewed();
    ASSERT_NE(viewer, nullptr);

    TraceCapture trace;
    chair->ScreenShareController().SendRemoteControlReply(memberId, 1);
    ASSERT_TRUE(WaitUntil([&] { return trace.Find("CDlgRemoteControl::OnAnswer") >= 0; }));
    EXPECT_TRUE(viewer->LoggedIn());
    EXPECT_EQ(viewer->SessionState(), 2);
    EXPECT_FALSE(viewer->View()->Picture().isNull());
    QKeyEvent key(QEvent::KeyPress, Qt::Key_Q, Qt::NoModifier, QStringLiteral("q"));
    QCoreApplication::sendEvent(viewer->View(), &key);
    EXPECT_TRUE(WaitUntil([&] { return Injected(desktop, 'Q'); }));
}

// The consent question: one box per asker however often he asks, and Enter answers No.
TEST_P(ScreenShareRoom, TheConsentQuestionIsAskedOnceAndEnterAnswersNo)
{
    CDlgRemoteControl* sharer = chair->RemoteControl();
    member->ScreenShareController().SendRemoteControlRequest(chairId, 1);
    member->ScreenShareController().SendRemoteControlRequest(chairId, 1);
    CDlgMessageBox* box = nullptr;
    ASSERT_TRUE(WaitUntil([&] { return (box = OpenQuestion(*sharer)) != nullptr && sharer->Requests() == 2; }));
    QCoreApplication::processEvents();
    int open = 0;
    for (CDlgMessageBox* b : sharer->findChildren<CDlgMessageBox*>())
        open += b->Result() == 0 ? 1 : 0;
    EXPECT_EQ(open, 1);

    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QCoreApplication::sendEvent(box, &enter);
    EXPECT_EQ(box->Result(), IDCANCEL);
    ASSERT_TRUE(WaitUntil([&] { return !sharer->IsAsking(memberId); }));
    EXPECT_EQ(sharer->SessionState(), 0);
    EXPECT_FALSE(sharer->LoggedIn());

    // Answered, the member may ask again.
    member->ScreenShareController().SendRemoteControlRequest(chairId, 1);
    ASSERT_TRUE(WaitUntil([&] { return OpenQuestion(*sharer) != nullptr; }));
}

// An accepted reply nobody asked for does not open a view of the replier's screen.
TEST_P(ScreenShareRoom, AnUnaskedAcceptedReplyIsIgnored)
{
    CDlgRemoteControl* target = chair->RemoteControl();
    member->ScreenShareController().SendRemoteControlReply(chairId, 1);
    // The request behind it comes in order after the reply: once it shows, the reply is in.
    member->ScreenShareController().SendRemoteControlRequest(chairId, 1);
    ASSERT_TRUE(WaitUntil([&] { return OpenQuestion(*target) != nullptr; }));
    EXPECT_EQ(target->SessionState(), 0);
    EXPECT_FALSE(target->isVisible());
    EXPECT_EQ(screens.Assistance().LoggedIn(), 0);
}

INSTANTIATE_TEST_SUITE_P(Languages, ScreenShareRoom, ::testing::Values("Simplified Chinese", "English"),
                         [](const auto& info) {
                             return info.index == 0 ? std::string("Chinese") : std::string("English");
                         });

}  // namespace
}  // namespace maintest
