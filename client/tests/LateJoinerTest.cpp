// A member who comes into a chair-mode room while the presenter broadcasts his screen or
// shares a media file sees it in his main area, and his history says he receives it,
// whichever the conference server sends him first. The reference server sends the room's
// records (inside the room information) and then the members present; held back until the
// newcomer's sessions are up, the records or the members come last.

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <filesystem>
#include <unistd.h>

#include "client/panels/CommandIds.h"
#include "client/panels/DlgChat.h"
#include "client/panels/DlgMediaShare.h"
#include "client/panels/DlgScreenShare.h"
#include "client/panels/ScreenView.h"
#include "client/tests/MainTestEnv.h"
#include "client/tests/ScreenTestEnv.h"
#include "client/video/LayoutState.h"
#include "common/LangText.h"
#include "streaming/tests/TestClip.h"
#include "testing/servers/stream/StreamServer.h"

namespace maintest {
namespace {

enum class Share { Screen, Media };
enum class First { AsTheServerSends, RecordsLast, MembersLast };

struct LateCase {
    const char* name;
    Share share;
    First first;
};

void PrintTo(const LateCase& c, std::ostream* os)
{
    *os << c.name;
}

WORD StreamPort(CStreamServer& server)
{
    return server.Start() ? server.Port() : 1;
}

class LateJoiner : public ::testing::TestWithParam<LateCase> {
protected:
    static void SetUpTestSuite()
    {
        clip =
            (std::filesystem::temp_directory_path() / ("qvlatejoin_" + std::to_string(::getpid()) + ".mkv")).string();
        ASSERT_TRUE(WriteTestClip(clip, TestClipSpec{.width = 160, .height = 120, .seconds = 4}));
    }
    static void TearDownTestSuite() { std::filesystem::remove(clip); }
    void TearDown() override
    {
        CDlgMediaShare::SetFileChooser({});
        bob.reset();
        alice.reset();
    }

    // alice enters, takes the chair, presents and starts the share; the room records it.
    void AliceShares()
    {
        alice = LoginFrame(servers, "alice", "secret1");
        ASSERT_TRUE(alice);
        aliceId = alice->GetMyUserID();
        TakeChair(*alice);
        ASSERT_TRUE(WaitUntil([&] {
            const ST_USER_INFO* own = alice->FindUser(aliceId);
            return own && own->bUserType == 0;
        }));
        alice->OnCommand(ID_MENU_PRE, 0);
        ASSERT_TRUE(WaitUntil([&] { return alice->GetMyLeadingStatus() == 2; }));
        ASSERT_TRUE(WaitUntil([&] { return screens.Broadcast().LoggedIn() == 1 && stream.LoggedIn() == 1; }));
        if (GetParam().share == Share::Screen) {
            alice->OnCommand(ID_MENU_STARTSCREEN, 0);
        } else {
            CDlgMediaShare::SetFileChooser([](QWidget*) { return clip; });
            alice->OnCommand(ID_MENU_STARTMEDIA, 0);
        }
        ASSERT_TRUE(WaitUntil([&] { return Recorded(); }));
    }
    // The room's record of the share names alice.
    bool Recorded()
    {
        const std::vector<BYTE> data = servers.Conf().RoomPrivateData(kRoomId);
        const WORD offset = GetParam().share == Share::Screen ? CPD_SCREEN_BROADCAST : CPD_MEDIA_SHARE;
        return data.size() > offset + 6u && ShareAnnouncement::ReadRecord(data.data() + offset).userId == aliceId;
    }
    // Bob's share session is logged in to its server (alice's is already).
    bool BobsSessionIsUp()
    {
        return GetParam().share == Share::Screen ? screens.Broadcast().LoggedIn() == 2 : stream.LoggedIn() == 2;
    }
    // What alice's screen broadcast sends: her frame, as far as it lies on the desktop.
    QRect SentArea()
    {
        int w = 0, h = 0;
        desktop.Screen().ScreenSize(w, h);
        return alice->ScreenShare()->SendRect().intersected(QRect(0, 0, w, h));
    }
    // Bob's main area shows alice's share, with her pictures.
    bool BobSeesIt()
    {
        if (GetParam().share == Share::Screen) {
            CDlgScreenShare* shown = bob->ScreenShare();
            const QImage& picture = shown->View()->Picture();
            return bob->MainDisplay() == kShowScreenShare && shown->isVisible() && shown->ViewedUser() == aliceId &&
                   !picture.isNull() && picture.size() == SentArea().size();
        }
        CDlgMediaShare* shown = bob->MediaShare();
        return bob->MainDisplay() == kShowMediaShare && shown->isVisible() && shown->ReceivedUser() == aliceId &&
               shown->PictureCount() > 0;
    }

    static std::string clip;
    ClientDir dir{"English"};
    logintest::MessageCapture messages;
    SyntheticDesktop desktop{1600, 900};
    ScreenServers screens;
    CStreamServer stream{kMediaPassword};
    Servers servers{{{"alice", "secret1"}, {"bob", "secret2"}}, 1, true, screens.Port(), StreamPort(stream)};
    std::unique_ptr<QMainFrame> alice, bob;
    WORD aliceId = 0;
};

std::string LateJoiner::clip;

TEST_P(LateJoiner, SeesThePresentersShareWhicheverComesFirst)
{
    const LateCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(AliceShares());

    if (c.first == First::RecordsLast)
        servers.Conf().HoldAtLogin("bob", CConfServer::LoginHold::Records);
    else if (c.first == First::MembersLast)
        servers.Conf().HoldAtLogin("bob", CConfServer::LoginHold::Members);
    QElapsedTimer entered;
    entered.start();
    bob = LoginFrame(servers, "bob", "secret2");
    ASSERT_TRUE(bob);
    if (c.first != First::AsTheServerSends) {
        // What was held back comes once bob's sessions are up and he follows layouts.
        ASSERT_TRUE(WaitUntil([&] { return BobsSessionIsUp() && bob->Room().Layout().IsDataLinkReady(); }));
        // The presenter's layout for bob waits for the list that names her.
        if (c.first == First::MembersLast) {
            EXPECT_EQ(bob->MainDisplay(), kShowVideo);
        }
        ASSERT_TRUE(servers.Conf().ReleaseHeld());
    }
    EXPECT_TRUE(WaitUntil([&] { return BobSeesIt(); }))
        << "main display " << bob->MainDisplay() << ", screen viewed " << bob->ScreenShare()->ViewedUser() << " shown "
        << bob->ScreenShare()->isVisible() << " picture " << bob->ScreenShare()->View()->Picture().width() << "x"
        << bob->ScreenShare()->View()->Picture().height() << " sent " << SentArea().width() << "x"
        << SentArea().height();
    std::printf("%s: bob sees the share %lld ms after he began to log in\n", c.name,
                static_cast<long long>(entered.elapsed()));
    const char* line = c.share == Share::Screen ? "IDS_STARTBROSCREEN" : "IDS_STARTACCPTMEDIA";
    EXPECT_NE(History(*bob).find(LoadLangString(line)), std::string::npos) << History(*bob);
}

// The presenter announces his share again (after a lost link, or as his sending is
// established) while a newcomer's screen and stream sessions are not started yet: the
// newcomer sees it once they log in.
class LateSession : public LateJoiner {};

TEST_P(LateSession, AShareAnnouncedBeforeTheSessionsStartIsSeenOnceTheyLogIn)
{
    const bool screen = GetParam().share == Share::Screen;
    ASSERT_NO_FATAL_FAILURE(AliceShares());

    bob = LoginFrame(servers, "bob", "secret2");
    ASSERT_TRUE(bob);
    // Bob's late logins (his screen and stream sessions among them) wait for the test.
    bob->KillTimer(QDlgMain::kInitExTimer);
    const WORD bobId = bob->GetMyUserID();
    ASSERT_TRUE(WaitUntil([&] { return alice->FindUser(bobId) != nullptr; }));
    const ST_CONFERENCE_INFO* room = alice->ConfInfo();
    ASSERT_TRUE(room);
    const auto again = screen ? ShareAnnouncement{1, aliceId, room->dwScreenPassword}.Body()
                              : ShareAnnouncement{2, aliceId, room->dwMediaPassword}.Body();
    alice->SendUserData(0, screen ? TD_SCREEN_BROADCAST : TD_MEDIA_SHARE, again.data(),
                        static_cast<WORD>(again.size()));
    // The chat line travels behind the announcement: once bob shows it, he has read both.
    ASSERT_TRUE(alice->Chat()->SendChat("after the announcement"));
    ASSERT_TRUE(WaitUntil([&] {
        const auto& lines = bob->Chat()->HistoryLines();
        return !lines.empty() && lines.back().ends_with("after the announcement");
    }));
    EXPECT_EQ(screen ? screens.Broadcast().LoggedIn() : stream.LoggedIn(), 1);

    bob->InitEx();
    EXPECT_TRUE(WaitUntil([&] { return BobSeesIt(); }))
        << "main display " << bob->MainDisplay() << ", screen viewed " << bob->ScreenShare()->ViewedUser()
        << ", media received " << bob->MediaShare()->ReceivedUser();
}

INSTANTIATE_TEST_SUITE_P(Shares, LateSession,
                         ::testing::Values(LateCase{"Screen", Share::Screen, First::AsTheServerSends},
                                           LateCase{"Media", Share::Media, First::AsTheServerSends}),
                         [](const ::testing::TestParamInfo<LateCase>& info) { return std::string(info.param.name); });

std::string CaseName(const ::testing::TestParamInfo<LateCase>& info)
{
    return info.param.name;
}

INSTANTIATE_TEST_SUITE_P(Orders, LateJoiner,
                         ::testing::Values(LateCase{"ScreenAsTheServerSends", Share::Screen, First::AsTheServerSends},
                                           LateCase{"ScreenRecordsLast", Share::Screen, First::RecordsLast},
                                           LateCase{"ScreenMembersLast", Share::Screen, First::MembersLast},
                                           LateCase{"MediaAsTheServerSends", Share::Media, First::AsTheServerSends},
                                           LateCase{"MediaRecordsLast", Share::Media, First::RecordsLast},
                                           LateCase{"MediaMembersLast", Share::Media, First::MembersLast}),
                         CaseName);

}  // namespace
}  // namespace maintest
