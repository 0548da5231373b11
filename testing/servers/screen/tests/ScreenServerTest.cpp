// The reference screen server as a member's program meets it: the bytes it answers and
// relays over loopback.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "outside/screen/RemoteControlProtocol.h"
#include "platform/qtcpc/FramedConnection.h"
#include "platform/qtcpc/qtcpc.h"
#include "testing/servers/common/tests/ServerTestSupport.h"
#include "testing/servers/screen/ScreenServer.h"
#include "testing/servers/screen/tests/ScreenClient.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
constexpr DWORD kPassword = 4242;

class Client : public screentest::Client {
public:
    using screentest::Client::Client;
    void Login(WORD user) { screentest::Client::Login(user, kPassword); }
};

class ScreenServerTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(server.Start(0)); }
    CScreenServer server{kPassword};
};

TEST_F(ScreenServerTest, ALoginWithAnotherPasswordIsRefusedAndTheLinkEnds)
{
    Client c(server.Port());
    ASSERT_TRUE(c.Connected());
    c.Send(RcLogin(5, kPassword + 1));
    EXPECT_EQ(c.Next(), RcAnswer(kRcLoginAnswer, kRcRefused));
    EXPECT_TRUE(c.Ended());
}

TEST_F(ScreenServerTest, AnythingButALoginFirstOrAMalformedMessageEndsTheLink)
{
    const std::vector<Bytes> openers = {RcBare(kRcPublish), Bytes{kRcLogin, 1, 0}, Bytes{0x42}};
    for (const Bytes& opener : openers) {
        Client c(server.Port());
        c.Send(opener);
        EXPECT_TRUE(c.Ended());
    }
}

TEST_F(ScreenServerTest, PicturesGoToViewersWithThePasswordAndInputGoesBack)
{
    Client sender(server.Port()), viewer(server.Port()), stranger(server.Port());
    sender.Login(1);
    viewer.Login(2);
    stranger.Login(3);

    viewer.Send(RcView(9, kPassword));  // nobody logged in as 9
    EXPECT_EQ(viewer.Next(), RcAnswer(kRcViewAnswer, kRcNotThere));
    stranger.Send(RcView(1, kPassword + 5));
    EXPECT_EQ(stranger.Next(), RcAnswer(kRcViewAnswer, kRcRefused));

    sender.Send(RcBare(kRcPublish));
    EXPECT_EQ(sender.Next(), RcAnswer(kRcPublishAnswer, kRcOk));
    sender.Send(RcAllowInput(2, true));
    // Answered on the publisher's link: the server has it before the viewer's input.
    EXPECT_EQ(sender.Next(), RcAllowTaken(2, true));
    viewer.Send(RcView(1, kPassword));
    EXPECT_EQ(viewer.Next(), RcAnswer(kRcViewAnswer, kRcOk));
    EXPECT_EQ(sender.Next(), RcBare(kRcKeyRequest));  // the new viewer needs a whole picture

    const std::uint8_t record[] = {1, 2, 3, 4, 5};
    sender.Send(RcScreen(1, record, sizeof record));
    EXPECT_EQ(viewer.Next(), RcScreenFrom(1, 1, record, sizeof record));

    viewer.Send(RcInput(kRcLButtonDown, 1, (7 << 16) | 3));
    EXPECT_EQ(sender.Next(), RcInputFrom(2, kRcLButtonDown, 1, (7 << 16) | 3));
    // Input from a member who views nobody goes nowhere; the sender's next message is the
    // stop notice's counterpart below, not this.
    stranger.Send(RcInput(kRcKeyDown, 'X', 0));

    sender.Send(RcBare(kRcUnpublish));
    EXPECT_EQ(viewer.Next(), RcSenderGone(1));
    viewer.Send(RcInput(kRcKeyDown, 'Y', 0));  // the sender no longer sends: dropped
    // A round trip on the viewer's link: 'Y' has been handled before the sender sends again.
    viewer.Send(RcView(1, kPassword));
    EXPECT_EQ(viewer.Next(), RcAnswer(kRcViewAnswer, kRcOk));
    sender.Send(RcBare(kRcPublish));
    EXPECT_EQ(sender.Next(), RcAnswer(kRcPublishAnswer, kRcOk));
    sender.Send(RcAllowInput(2, true));  // a publish starts with nobody steering
    // Answered on the publisher's link: the server has it before the viewer's input.
    EXPECT_EQ(sender.Next(), RcAllowTaken(2, true));
    viewer.Send(RcInput(kRcKeyDown, 'Z', 0));
    EXPECT_EQ(sender.Next(), RcInputFrom(2, kRcKeyDown, 'Z', 0));
    EXPECT_EQ(server.Viewers(1), 1);
}

TEST_F(ScreenServerTest, ASenderThatLeavesIsReportedToItsViewers)
{
    Client viewer(server.Port());
    {
        Client sender(server.Port());
        sender.Login(1);
        sender.Send(RcBare(kRcPublish));
        EXPECT_EQ(sender.Next(), RcAnswer(kRcPublishAnswer, kRcOk));
        viewer.Login(2);
        viewer.Send(RcView(1, kPassword));
        EXPECT_EQ(viewer.Next(), RcAnswer(kRcViewAnswer, kRcOk));
    }
    EXPECT_EQ(viewer.Next(), RcSenderGone(1));
}

}  // namespace

namespace {

// A second login under a user id that is logged in is refused and its link ends: it
// cannot take the first one's pictures, viewers or input.
TEST_F(ScreenServerTest, ASecondLoginUnderALoggedInIdIsRefusedAndTheFirstKeepsItsViewers)
{
    Client sharer(server.Port()), helper(server.Port());
    sharer.Login(1);
    sharer.Send(RcPublish(0x5EC2E7));
    EXPECT_EQ(sharer.Next(), RcAnswer(kRcPublishAnswer, kRcOk));
    helper.Login(2);
    sharer.Send(RcAllowInput(2, true));
    // Answered on the publisher's link: the server has it before the viewer's input.
    EXPECT_EQ(sharer.Next(), RcAllowTaken(2, true));
    helper.Send(RcView(1, 0x5EC2E7));
    EXPECT_EQ(helper.Next(), RcAnswer(kRcViewAnswer, kRcOk));
    EXPECT_EQ(sharer.Next(), RcBare(kRcKeyRequest));

    Client ghost(server.Port());
    ghost.Send(RcLogin(1, kPassword));
    EXPECT_EQ(ghost.Next(), RcAnswer(kRcLoginAnswer, kRcInUse));
    EXPECT_TRUE(ghost.Ended());

    // The helper's keys still reach the one sharer.
    helper.Send(RcInput(kRcKeyDown, 'K', 0));
    EXPECT_EQ(sharer.Next(), RcInputFrom(2, kRcKeyDown, 'K', 0));
    EXPECT_EQ(server.LoggedIn(), 2);
    // Once the first has gone, the id is free again.
    {
        Client other(server.Port());
        other.Login(3);
    }
    ASSERT_TRUE(server.WaitFor([&] { return server.LoggedIn() == 2; }));
}

TEST_F(ScreenServerTest, InputGoesOnlyFromViewersThePublisherLetsSteerAndAGoneViewerIsReported)
{
    Client sharer(server.Port()), steerer(server.Port()), watcher(server.Port());
    sharer.Login(1);
    steerer.Login(2);
    watcher.Login(3);
    sharer.Send(RcBare(kRcPublish));
    EXPECT_EQ(sharer.Next(), RcAnswer(kRcPublishAnswer, kRcOk));
    sharer.Send(RcAllowInput(2, true));
    // Answered on the publisher's link: the server has it before the viewer's input.
    EXPECT_EQ(sharer.Next(), RcAllowTaken(2, true));
    for (Client* c : {&steerer, &watcher}) {
        c->Send(RcView(1, kPassword));
        EXPECT_EQ(c->Next(), RcAnswer(kRcViewAnswer, kRcOk));
        EXPECT_EQ(sharer.Next(), RcBare(kRcKeyRequest));
    }
    watcher.Send(RcInput(kRcKeyDown, 'W', 0));
    watcher.Send(RcInput(kRcLButtonDown, 1, 0));
    watcher.Send(RcView(1, kPassword));  // a round trip: the input above has been handled
    EXPECT_EQ(watcher.Next(), RcAnswer(kRcViewAnswer, kRcOk));
    EXPECT_EQ(sharer.Next(), RcBare(kRcKeyRequest));
    steerer.Send(RcInput(kRcKeyDown, 'S', 0));
    EXPECT_EQ(sharer.Next(), RcInputFrom(2, kRcKeyDown, 'S', 0));

    // A revoked viewer steers no more; a viewer that stops viewing is reported.
    sharer.Send(RcAllowInput(2, false));
    // Answered on the publisher's link: the server has it before the viewer's input.
    EXPECT_EQ(sharer.Next(), RcAllowTaken(2, false));
    sharer.Send(RcView(9, 0));  // a round trip: the revocation has been handled
    EXPECT_EQ(sharer.Next(), RcAnswer(kRcViewAnswer, kRcNotThere));
    steerer.Send(RcBare(kRcUnview));
    EXPECT_EQ(sharer.Next(), RcViewerGone(2));
    steerer.Send(RcView(1, kPassword));
    EXPECT_EQ(steerer.Next(), RcAnswer(kRcViewAnswer, kRcOk));
    EXPECT_EQ(sharer.Next(), RcBare(kRcKeyRequest));
    steerer.Send(RcInput(kRcKeyDown, 'T', 0));
    steerer.Send(RcView(1, kPassword));  // a round trip after 'T'
    EXPECT_EQ(steerer.Next(), RcAnswer(kRcViewAnswer, kRcOk));
    EXPECT_EQ(sharer.Next(), RcBare(kRcKeyRequest));  // not 'T' before it
    {
        Client leaving(server.Port());
        leaving.Login(4);
        leaving.Send(RcView(1, kPassword));
        EXPECT_EQ(leaving.Next(), RcAnswer(kRcViewAnswer, kRcOk));
    }
    EXPECT_EQ(sharer.Next(), RcBare(kRcKeyRequest));
    EXPECT_EQ(sharer.Next(), RcViewerGone(4));
}

// The sharer logged in as 1 and publishing; the steerer logged in as 20.
struct SharerAndSteerer {
    explicit SharerAndSteerer(WORD port) : sharer(port), steerer(std::make_unique<Client>(port))
    {
        sharer.Login(1);
        sharer.Send(RcBare(kRcPublish));
        EXPECT_EQ(sharer.Next(), RcAnswer(kRcPublishAnswer, kRcOk));
        steerer->Login(20);
    }
    // The steerer views the sharer, who is asked for a whole picture.
    void View()
    {
        steerer->Send(RcView(1, kPassword));
        EXPECT_EQ(steerer->NextOf(kRcViewAnswer), RcAnswer(kRcViewAnswer, kRcOk));
        EXPECT_EQ(sharer.Next(), RcBare(kRcKeyRequest));
    }
    void Allow()
    {
        sharer.Send(RcAllowInput(20, true));
        EXPECT_EQ(sharer.Next(), RcAllowTaken(20, true));
    }
    // The steerer types the Windows key; the sharer's next message is what follows a round
    // trip on the steerer's link, not the key.
    void TypeInVain()
    {
        steerer->Send(RcInput(kRcKeyDown, 0x5B, 0));
        View();
    }
    void Steer(std::uint32_t key)
    {
        steerer->Send(RcInput(kRcKeyDown, key, 0));
        EXPECT_EQ(sharer.Next(), RcInputFrom(20, kRcKeyDown, key, 0));
    }
    Client sharer;
    std::unique_ptr<Client> steerer;
};

// An allow for an id nobody is logged in under is refused at once (taken, and the right
// reported ended): the member who logs in under the id later steers nothing until the
// publisher allows him again.
TEST_F(ScreenServerTest, AnAllowForAnIdWithoutASessionIsRefusedAndNotKeptForALaterLogin)
{
    Client sharer(server.Port());
    sharer.Login(1);
    sharer.Send(RcBare(kRcPublish));
    EXPECT_EQ(sharer.Next(), RcAnswer(kRcPublishAnswer, kRcOk));
    sharer.Send(RcAllowInput(20, true));
    EXPECT_EQ(sharer.Next(), RcAllowTaken(20, true));
    EXPECT_EQ(sharer.Next(), RcRightEnded(20));
    EXPECT_FALSE(server.MaySteer(1, 20));

    Client late(server.Port());
    late.Login(20);
    late.Send(RcView(1, kPassword));
    EXPECT_EQ(late.Next(), RcAnswer(kRcViewAnswer, kRcOk));
    EXPECT_EQ(sharer.Next(), RcBare(kRcKeyRequest));
    late.Send(RcInput(kRcKeyDown, 0x5B, 0));
    late.Send(RcView(1, kPassword));  // a round trip: the key has been handled
    EXPECT_EQ(late.Next(), RcAnswer(kRcViewAnswer, kRcOk));
    EXPECT_EQ(sharer.Next(), RcBare(kRcKeyRequest));  // not the key before it

    sharer.Send(RcAllowInput(20, true));
    EXPECT_EQ(sharer.Next(), RcAllowTaken(20, true));
    late.Send(RcInput(kRcKeyDown, 'T', 0));
    EXPECT_EQ(sharer.Next(), RcInputFrom(20, kRcKeyDown, 'T', 0));
}

// Remote assistance lets its one viewer steer before he has logged in: on a publish with a
// view key the allow waits for the first session under his id that views with the key,
// which only the member given the key can. A session under the id without it gets nothing.
TEST_F(ScreenServerTest, OnAKeyedPublishAnAllowWaitsForTheKeyHoldersView)
{
    constexpr DWORD kKey = 0x3A55;
    Client sharer(server.Port());
    sharer.Login(1);
    sharer.Send(RcPublish(kKey));
    EXPECT_EQ(sharer.Next(), RcAnswer(kRcPublishAnswer, kRcOk));
    sharer.Send(RcAllowInput(20, true));
    EXPECT_EQ(sharer.Next(), RcAllowTaken(20, true));
    EXPECT_FALSE(server.MaySteer(1, 20));
    {
        Client impostor(server.Port());
        impostor.Login(20);
        impostor.Send(RcView(1, kPassword));
        EXPECT_EQ(impostor.Next(), RcAnswer(kRcViewAnswer, kRcRefused));
        impostor.Send(RcInput(kRcKeyDown, 0x5B, 0));
        impostor.Logout();
        EXPECT_TRUE(impostor.Ended());
    }
    EXPECT_FALSE(server.MaySteer(1, 20));
    Client helper(server.Port());
    helper.Login(20);
    helper.Send(RcView(1, kKey));
    EXPECT_EQ(helper.Next(), RcAnswer(kRcViewAnswer, kRcOk));
    EXPECT_EQ(sharer.Next(), RcBare(kRcKeyRequest));  // nothing of the impostor's before it
    EXPECT_TRUE(server.MaySteer(1, 20));
    helper.Send(RcInput(kRcKeyDown, 'H', 0));
    EXPECT_EQ(sharer.Next(), RcInputFrom(20, kRcKeyDown, 'H', 0));
    helper.Logout();
    EXPECT_EQ(sharer.Next(), RcViewerGone(20));
    EXPECT_EQ(sharer.Next(), RcRightEnded(20));
}

// A right is the steerer's session's: it outlives stopping the view and viewing again,
// and ends when the session logs out, at once, with the publisher told; a later login
// under his id does not find it.
TEST_F(ScreenServerTest, ARightEndsWhenItsSessionLogsOutAndNoLaterLoginInheritsIt)
{
    for (const bool views : {true, false}) {
        SCOPED_TRACE(views ? "the viewer logs out" : "the allowed member logs out before he views");
        ASSERT_TRUE(server.WaitFor([&] { return server.LoggedIn() == 0; }));
        SharerAndSteerer room(server.Port());
        room.Allow();
        if (views) {
            room.View();
            room.Steer('S');
            room.steerer->Send(RcBare(kRcUnview));
            EXPECT_EQ(room.sharer.Next(), RcViewerGone(20));
            room.View();
            room.Steer('U');
        }
        room.steerer->Logout();
        if (views) {
            EXPECT_EQ(room.sharer.Next(), RcViewerGone(20));
        }
        EXPECT_EQ(room.sharer.Next(), RcRightEnded(20));
        EXPECT_FALSE(server.MaySteer(1, 20));
        EXPECT_TRUE(room.steerer->Ended());
        EXPECT_EQ(server.Waiting(), 0);

        room.steerer = std::make_unique<Client>(server.Port());
        room.steerer->Login(20);
        room.View();
        room.TypeInVain();
        room.Allow();
        room.Steer('T');
        room.steerer->Logout();
        room.sharer.Logout();
    }
}

// The steerer's program logs in again, asking for its session back while the server has
// not yet seen its old link end: the old link goes, the session and its right stay.
TEST_F(ScreenServerTest, AResumeWhileTheOldLinkSeemsAliveTakesTheSessionOver)
{
    SharerAndSteerer room(server.Port());
    room.Allow();
    room.View();
    const std::uint64_t secret = room.steerer->Secret();
    auto again = std::make_unique<Client>(server.Port());
    EXPECT_TRUE(again->Resume(20, kPassword, secret));
    EXPECT_NE(again->Secret(), secret);
    EXPECT_EQ(room.sharer.Next(), RcViewerGone(20));  // the old link's view ended
    EXPECT_TRUE(room.steerer->Ended());
    room.steerer = std::move(again);
    room.View();
    room.Steer('R');
    EXPECT_EQ(server.LoggedIn(), 2);
}

class ScreenServerClockTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(server.Start(0)); }
    qv::ManualClock clock{5000};
    CScreenServer server{kPassword, &clock};
};

// Guessing a sharer's key: three wrong ones end the link, and that user id may not view
// for a minute, even with the right key.
TEST_F(ScreenServerClockTest, ThreeWrongKeysEndTheLinkAndTheIdWaitsAMinute)
{
    constexpr DWORD kKey = 0x7A11CE;
    Client sharer(server.Port());
    sharer.Login(1);
    sharer.Send(RcPublish(kKey));
    EXPECT_EQ(sharer.Next(), RcAnswer(kRcPublishAnswer, kRcOk));
    {
        Client guesser(server.Port());
        guesser.Login(6);
        for (DWORD guess : {kPassword, kKey - 1, kKey + 1}) {
            guesser.Send(RcView(1, guess));
            EXPECT_EQ(guesser.Next(), RcAnswer(kRcViewAnswer, kRcRefused));
        }
        EXPECT_TRUE(guesser.Ended());
    }
    ASSERT_TRUE(server.WaitFor([&] { return server.LoggedIn() == 1; }));
    // Two wrong keys are forgiven to another member.
    Client clumsy(server.Port());
    clumsy.Login(7);
    for (DWORD guess : {kKey - 1, kKey}) {
        clumsy.Send(RcView(1, guess));
        EXPECT_EQ(clumsy.Next(), RcAnswer(kRcViewAnswer, guess == kKey ? kRcOk : kRcRefused));
    }

    Client again(server.Port());
    again.Login(6);
    again.Send(RcView(1, kKey));
    EXPECT_EQ(again.Next(), RcAnswer(kRcViewAnswer, kRcRefused));
    clock.Advance(CScreenServer::kGuessPauseMs - 1);
    again.Send(RcView(1, kKey));
    EXPECT_EQ(again.Next(), RcAnswer(kRcViewAnswer, kRcRefused));
    clock.Advance(1);
    again.Send(RcView(1, kKey));
    EXPECT_EQ(again.Next(), RcAnswer(kRcViewAnswer, kRcOk));
}

// Only the steerer's link drops: his session waits kResumeWaitMs for his program, which
// takes it back with its secret and steers again. Once he stays away longer, the right
// ends, the publisher is told, and the old secret opens a new session without it.
TEST_F(ScreenServerClockTest, ADroppedSessionWaitsForItsClientAndEndsAfterTheWait)
{
    SharerAndSteerer room(server.Port());
    room.Allow();
    room.View();
    std::uint64_t secret = room.steerer->Secret();
    room.steerer.reset();
    EXPECT_EQ(room.sharer.Next(), RcViewerGone(20));  // what he held is let go
    ASSERT_TRUE(server.WaitFor([&] { return server.Waiting() == 1; }));
    EXPECT_TRUE(server.MaySteer(1, 20));
    clock.Advance(CScreenServer::kResumeWaitMs - 1);
    room.steerer = std::make_unique<Client>(server.Port());
    EXPECT_TRUE(room.steerer->Resume(20, kPassword, secret));
    EXPECT_EQ(server.Waiting(), 0);
    room.View();
    room.Steer('R');

    secret = room.steerer->Secret();
    room.steerer.reset();
    EXPECT_EQ(room.sharer.Next(), RcViewerGone(20));
    ASSERT_TRUE(server.WaitFor([&] { return server.Waiting() == 1; }));
    clock.Advance(CScreenServer::kResumeWaitMs);
    EXPECT_EQ(room.sharer.Next(), RcRightEnded(20));
    EXPECT_EQ(server.Waiting(), 0);
    room.steerer = std::make_unique<Client>(server.Port());
    EXPECT_FALSE(room.steerer->Resume(20, kPassword, secret));
    EXPECT_NE(room.steerer->Secret(), secret);
    room.View();
    room.TypeInVain();
}

// While the steerer's session waits, a login under his id without its secret (or with a
// wrong one) ends it: the publisher is told at once, the new session steers nothing, and
// the steerer's program, back with the old secret, finds the id taken.
TEST_F(ScreenServerClockTest, ALoginWithoutTheSecretEndsTheWaitingSessionAndGetsNoRight)
{
    for (const bool plain : {true, false}) {
        SCOPED_TRACE(plain ? "a plain login" : "a resume with a wrong secret");
        ASSERT_TRUE(server.WaitFor([&] { return server.LoggedIn() == 0 && server.Waiting() == 0; }));
        SharerAndSteerer room(server.Port());
        room.Allow();
        room.View();
        const std::uint64_t secret = room.steerer->Secret();
        room.steerer.reset();
        EXPECT_EQ(room.sharer.Next(), RcViewerGone(20));
        ASSERT_TRUE(server.WaitFor([&] { return server.Waiting() == 1; }));

        room.steerer = std::make_unique<Client>(server.Port());
        if (plain)
            room.steerer->Login(20);
        else
            EXPECT_FALSE(room.steerer->Resume(20, kPassword, secret ^ 0x10000));
        EXPECT_EQ(room.sharer.Next(), RcRightEnded(20));
        room.View();
        room.TypeInVain();
        EXPECT_FALSE(server.MaySteer(1, 20));

        Client honest(server.Port());
        honest.Send(RcResume(20, kPassword, secret));
        EXPECT_EQ(honest.Next(), RcAnswer(kRcLoginAnswer, kRcInUse));
        room.steerer->Logout();
        room.sharer.Logout();
    }
}

// The publisher's own link drops: its session waits with the rights it gave. Back with
// its secret, it publishes again and the steerer steers; a right that ended meanwhile is
// told on its return. An unpublish ends the rights.
TEST_F(ScreenServerClockTest, APublisherBackWithItsSecretKeepsItsRightsAndHearsWhatEnded)
{
    auto sharer = std::make_unique<Client>(server.Port());
    sharer->Login(1);
    sharer->Send(RcBare(kRcPublish));
    EXPECT_EQ(sharer->Next(), RcAnswer(kRcPublishAnswer, kRcOk));
    Client steerer(server.Port()), leaver(server.Port());
    steerer.Login(20);
    leaver.Login(21);
    for (WORD viewer : {20, 21}) {
        sharer->Send(RcAllowInput(viewer, true));
        EXPECT_EQ(sharer->Next(), RcAllowTaken(viewer, true));
    }
    steerer.Send(RcView(1, kPassword));
    EXPECT_EQ(steerer.Next(), RcAnswer(kRcViewAnswer, kRcOk));
    const std::uint64_t secret = sharer->Secret();
    sharer.reset();
    EXPECT_EQ(steerer.Next(), RcSenderGone(1));
    ASSERT_TRUE(server.WaitFor([&] { return server.Waiting() == 1; }));
    leaver.Logout();
    ASSERT_TRUE(leaver.Ended());

    sharer = std::make_unique<Client>(server.Port());
    EXPECT_TRUE(sharer->Resume(1, kPassword, secret));
    EXPECT_EQ(sharer->Next(), RcRightEnded(21));
    sharer->Send(RcBare(kRcPublish));
    EXPECT_EQ(sharer->Next(), RcAnswer(kRcPublishAnswer, kRcOk));
    steerer.Send(RcInput(kRcKeyDown, 'P', 0));
    EXPECT_EQ(sharer->Next(), RcInputFrom(20, kRcKeyDown, 'P', 0));

    sharer->Send(RcBare(kRcUnpublish));
    EXPECT_EQ(steerer.Next(), RcSenderGone(1));
    sharer->Send(RcBare(kRcPublish));
    EXPECT_EQ(sharer->Next(), RcAnswer(kRcPublishAnswer, kRcOk));
    steerer.Send(RcInput(kRcKeyDown, 0x5B, 0));
    steerer.Send(RcView(1, kPassword));  // a round trip: the key has been handled
    EXPECT_EQ(steerer.Next(), RcAnswer(kRcViewAnswer, kRcOk));
    EXPECT_EQ(sharer->Next(), RcBare(kRcKeyRequest));  // not the key before it
}

// Connections that connect and say nothing cannot crowd out the members: beyond a limit
// the oldest goes, a member who logs in is served, and the rest go after the login wait.
TEST_F(ScreenServerClockTest, AnIdleConnectionFloodLeavesRoomForAMemberAndEnds)
{
    const int descriptors = servertest::OpenDescriptors();
    std::vector<int> idle;
    for (int i = 0; i < 3 * CScreenServer::kMaxWaitingLogins; ++i) {
        const int fd = servertest::ConnectRaw(server.Port());
        ASSERT_GE(fd, 0) << i;
        idle.push_back(fd);
    }
    ASSERT_TRUE(server.WaitFor([&] { return server.Connections() <= CScreenServer::kMaxWaitingLogins; }, 30000))
        << server.Connections();
    Client member(server.Port());
    member.Login(1);
    member.Send(RcBare(kRcPublish));
    EXPECT_EQ(member.Next(), RcAnswer(kRcPublishAnswer, kRcOk));
    EXPECT_LE(server.Connections(), CScreenServer::kMaxWaitingLogins + 1);

    clock.Advance(CScreenServer::kLoginWaitMs);
    ASSERT_TRUE(server.WaitFor([&] { return server.Connections() == 1; }, 30000)) << server.Connections();
    for (int fd : idle)
        close(fd);
    EXPECT_TRUE(servertest::Eventually([&] { return servertest::OpenDescriptors() <= descriptors + 2; }));
    // The next connection reaps the ended sessions' threads: those that have returned by
    // then (on a loaded machine a few may still be on their way out; a later one reaps them).
    WORD user = 2;
    EXPECT_TRUE(servertest::Eventually([&] {
        Client next(server.Port());
        next.Login(user++);
        return server.SessionThreads() <= 2;
    })) << server.SessionThreads();
}

TEST_F(ScreenServerTest, GarbageConnectionsLeaveNoDescriptorsBehind)
{
    const int descriptors = servertest::OpenDescriptors();
    EXPECT_TRUE(servertest::ConnectWithGarbage(server.Port(), 100, descriptors));
}

// Out of descriptors, the accept loop rests instead of spinning; the members it has stay
// served, and the connection that waited is taken once a descriptor is free.
TEST_F(ScreenServerTest, OutOfDescriptorsTheServerWaitsAndRecovers)
{
    Client member(server.Port());
    member.Login(1);
    servertest::StderrCapture log;
    {
        servertest::DescriptorSqueeze squeeze(1);
        Client waiting(server.Port());  // takes the last descriptor: the server's accept fails
        ASSERT_TRUE(waiting.Connected());
        waiting.Send(RcLogin(2, kPassword));
        ASSERT_TRUE(servertest::Eventually([&] { return log.Count("out of descriptors") > 0; }));
        member.Send(RcBare(kRcPublish));
        EXPECT_EQ(member.Next(), RcAnswer(kRcPublishAnswer, kRcOk));

        // One descriptor for the accept, one for the sanitizer's check as the new session's
        // thread starts.
        squeeze.Release(2);
        EXPECT_EQ(waiting.Next(), RcAnswer(kRcLoginAnswer, kRcOk));
        squeeze.End();  // before the waiting member's session ends
    }
    EXPECT_TRUE(servertest::Eventually([&] { return log.Count("accepting connections again") > 0; }));
    EXPECT_EQ(log.Count("out of descriptors"), 1);
}

}  // namespace

namespace {

// A message on a raw connection, which the test reads from only when it chooses.
void SendRaw(qtcpc::FramedConnection& conn, const Bytes& message)
{
    ASSERT_EQ(conn.Send(message.data(), static_cast<int>(message.size())), static_cast<int>(message.size()));
}

// A presenter whose link dropped, a member who logs in under his id with the room's
// screen password and publishes, and the presenter's viewer: admitted to the session that
// ended, he is told his view ended, sees nothing of the new one's and steers nothing,
// even once the new one allows him. The presenter's client, back with its secret, finds the
// id taken. In remote assistance the viewer was admitted with the presenter's view key, in
// a broadcast with the login password.
class TakenIdTest : public ScreenServerClockTest, public ::testing::WithParamInterface<DWORD> {};

TEST_P(TakenIdTest, TheNewSessionUnderAPresentersIdGetsNoneOfHisAudience)
{
    const DWORD key = GetParam();
    auto presenter = std::make_unique<Client>(server.Port());
    presenter->Login(1);
    presenter->Send(RcPublish(key));
    EXPECT_EQ(presenter->Next(), RcAnswer(kRcPublishAnswer, kRcOk));
    Client helper(server.Port());
    helper.Login(20);
    presenter->Send(RcAllowInput(20, true));
    EXPECT_EQ(presenter->Next(), RcAllowTaken(20, true));
    helper.Send(RcView(1, key != 0 ? key : kPassword));
    EXPECT_EQ(helper.Next(), RcAnswer(kRcViewAnswer, kRcOk));
    EXPECT_EQ(presenter->Next(), RcBare(kRcKeyRequest));
    helper.Send(RcInput(kRcKeyDown, 'H', 0));
    EXPECT_EQ(presenter->Next(), RcInputFrom(20, kRcKeyDown, 'H', 0));

    const std::uint64_t secret = presenter->Secret();
    presenter.reset();
    EXPECT_EQ(helper.Next(), RcSenderGone(1));
    ASSERT_TRUE(server.WaitFor([&] { return server.Waiting() == 1; }));

    Client impostor(server.Port());
    impostor.Login(1);
    EXPECT_EQ(helper.Next(), RcViewEnded(1));  // the session he viewed ended
    EXPECT_EQ(server.Viewers(1), 0);
    impostor.Send(RcBare(kRcPublish));
    EXPECT_EQ(impostor.Next(), RcAnswer(kRcPublishAnswer, kRcOk));
    impostor.Send(RcAllowInput(20, true));
    EXPECT_EQ(impostor.Next(), RcAllowTaken(20, true));
    const std::uint8_t record[] = {'P', 'A', 'S', 'S'};
    impostor.Send(RcScreen(1, record, sizeof record));
    impostor.Send(RcView(9, 0));  // a round trip: the picture has been relayed, or not
    EXPECT_EQ(impostor.Next(), RcAnswer(kRcViewAnswer, kRcNotThere));
    for (std::uint32_t letter : {'P', 'A', 'S', 'S'})
        helper.Send(RcInput(kRcKeyDown, letter, 0));
    helper.Send(RcView(9, 0));  // a round trip on the helper's link: his keys have been handled
    EXPECT_EQ(helper.Next(), RcAnswer(kRcViewAnswer, kRcNotThere));  // no picture before it
    impostor.Send(RcView(9, 0));
    EXPECT_EQ(impostor.Next(), RcAnswer(kRcViewAnswer, kRcNotThere));  // no key before it

    Client back(server.Port());
    back.Send(RcResume(1, kPassword, secret));
    EXPECT_EQ(back.Next(), RcAnswer(kRcLoginAnswer, kRcInUse));
}

INSTANTIATE_TEST_SUITE_P(AssistanceAndBroadcast, TakenIdTest, ::testing::Values(DWORD{0x5EC2E7}, DWORD{0}),
                         [](const auto& info) { return info.param != 0 ? "Assistance" : "Broadcast"; });

// A presenter who published with a view key publishes without one: the viewer admitted
// with the key is told his view ended and is not handed the pictures meant for the
// password's holders.
TEST_F(ScreenServerTest, AViewerAdmittedWithAKeyIsNotHandedToAPublishWithoutIt)
{
    constexpr DWORD kKey = 0xC0FFEE;
    Client presenter(server.Port()), helper(server.Port());
    presenter.Login(1);
    presenter.Send(RcPublish(kKey));
    EXPECT_EQ(presenter.Next(), RcAnswer(kRcPublishAnswer, kRcOk));
    helper.Login(20);
    helper.Send(RcView(1, kKey));
    EXPECT_EQ(helper.Next(), RcAnswer(kRcViewAnswer, kRcOk));
    presenter.Send(RcPublish(0));
    EXPECT_EQ(presenter.NextOf(kRcPublishAnswer), RcAnswer(kRcPublishAnswer, kRcOk));
    EXPECT_EQ(helper.Next(), RcViewEnded(1));
    const std::uint8_t record[] = {1, 2, 3};
    presenter.Send(RcScreen(1, record, sizeof record));
    presenter.Send(RcView(9, 0));  // a round trip: the picture has been relayed, or not
    EXPECT_EQ(presenter.NextOf(kRcViewAnswer), RcAnswer(kRcViewAnswer, kRcNotThere));
    helper.Send(RcView(9, 0));
    EXPECT_EQ(helper.Next(), RcAnswer(kRcViewAnswer, kRcNotThere));
    EXPECT_EQ(server.Viewers(1), 0);
}

// A resume takes the session back under a new secret: the one it presented, which
// travelled in clear, is worth nothing later. Replayed while the session waits again, it
// ends the session as any login without the secret does, and gets none of its rights.
TEST_F(ScreenServerClockTest, AResumeReplayedAfterAResumeTakesNothing)
{
    SharerAndSteerer room(server.Port());
    room.Allow();
    const std::uint64_t first = room.steerer->Secret();
    room.steerer = std::make_unique<Client>(server.Port());
    ASSERT_TRUE(room.steerer->Resume(20, kPassword, first));
    const std::uint64_t second = room.steerer->Secret();
    EXPECT_NE(second, first);
    room.steerer.reset();
    ASSERT_TRUE(server.WaitFor([&] { return server.Waiting() == 1; }));

    Client replay(server.Port());
    EXPECT_FALSE(replay.Resume(20, kPassword, first));
    EXPECT_EQ(room.sharer.Next(), RcRightEnded(20));
    EXPECT_FALSE(server.MaySteer(1, 20));
}

// One member's connection views and unviews a broadcasting presenter as fast as it can
// for up to 10 s, reading nothing. The presenter, who reads nothing either, is kept: what
// the views cost him waits coalesced, and the flooding connection is the one let go.
TEST_F(ScreenServerClockTest, AViewUnviewFloodCostsThePresenterLittleAndDropsTheFlooder)
{
    const int presenterFd = servertest::ConnectRaw(server.Port(), 4096);
    ASSERT_GE(presenterFd, 0);
    qtcpc::FramedConnection presenter(presenterFd);
    SendRaw(presenter, RcLogin(1, kPassword));
    SendRaw(presenter, RcPublish(0));
    ASSERT_TRUE(server.WaitFor([&] { return server.LoggedIn() == 1; }));

    const int flooderFd = servertest::ConnectRaw(server.Port(), 4096);
    ASSERT_GE(flooderFd, 0);
    qtcpc::FramedConnection flooder(flooderFd);
    const Bytes login = RcLogin(2, kPassword), view = RcView(1, kPassword), unview = RcBare(kRcUnview);
    SendRaw(flooder, login);
    ASSERT_TRUE(server.WaitFor([&] { return server.LoggedIn() == 2; }));
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    long pairs = 0;
    while (std::chrono::steady_clock::now() < end && server.LoggedIn() == 2 && pairs < 3000000) {
        for (int i = 0; i < 1000; ++i, ++pairs)
            if (flooder.Send(view.data(), static_cast<int>(view.size())) < 0 ||
                flooder.Send(unview.data(), static_cast<int>(unview.size())) < 0)
                break;
        if (flooder.IsBroken())
            break;
    }
    ASSERT_TRUE(server.WaitFor([&] { return server.LoggedIn() < 2 || server.Connections() < 2; }, 30000));
    RecordProperty("pairs", std::to_string(pairs));
    std::printf("flood: %ld view/unview pairs sent; queue peak %zu messages\n", pairs,
                server.QueueHighWater().messages);
    EXPECT_EQ(server.LoggedIn(), 1);
    EXPECT_TRUE(server.WaitFor([&] { return server.Connections() == 1; }, 30000));
    // The one left is the presenter, still sending.
    Client viewer(server.Port());
    viewer.Login(3);
    viewer.Send(RcView(1, kPassword));
    EXPECT_EQ(viewer.Next(), RcAnswer(kRcViewAnswer, kRcOk));
    const std::uint8_t record[] = {7};
    SendRaw(presenter, RcScreen(1, record, sizeof record));
    EXPECT_EQ(viewer.Next(), RcScreenFrom(1, 1, record, sizeof record));
}

// A viewer that reads nothing while the presenter sends tiny records as fast as it can:
// what waits for him at the server, counted as the messages and their bytes, stays within
// a few MiB before he is dropped; the presenter is kept.
TEST_F(ScreenServerTest, APeerThatReadsNothingHoldsAFewMiBAtMost)
{
    Client presenter(server.Port());
    presenter.Login(1);
    presenter.Send(RcBare(kRcPublish));
    EXPECT_EQ(presenter.Next(), RcAnswer(kRcPublishAnswer, kRcOk));
    const int fd = servertest::ConnectRaw(server.Port(), 4096);
    ASSERT_GE(fd, 0);
    qtcpc::FramedConnection sleeper(fd);
    SendRaw(sleeper, RcLogin(2, kPassword));
    SendRaw(sleeper, RcView(1, kPassword));
    ASSERT_TRUE(server.WaitFor([&] { return server.Viewers(1) == 1; }));

    const std::uint8_t record[] = {9};
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    long sent = 0;
    while (server.Viewers(1) == 1 && std::chrono::steady_clock::now() < end && sent < 5000000)
        for (int i = 0; i < 1000; ++i, ++sent)
            presenter.Send(RcScreen(1, record, sizeof record));
    ASSERT_TRUE(server.WaitFor([&] { return server.Viewers(1) == 0; }, 30000));
    const CSendQueue::HighWater peak = server.QueueHighWater();
    // Each message waiting is at least two allocations of the heap's smallest size (32 bytes).
    const std::size_t held = peak.bytes + peak.messages * 64;
    std::printf("non-reading peer: %ld records sent; queue peak %zu messages, %zu bytes, >= %zu bytes held\n", sent,
                peak.messages, peak.bytes, held);
    EXPECT_LE(held, std::size_t{4} << 20);
    presenter.Send(RcView(9, 0));
    EXPECT_EQ(presenter.NextOf(kRcViewAnswer), RcAnswer(kRcViewAnswer, kRcNotThere));
}

}  // namespace
