// Layout synchronisation without widgets: the presenter sends its state only when the 56
// bytes change; a member applies a received state (a table of cases, refusals included)
// by swapping windows and requesting cameras; and a presenter's change reaches a member
// once through the room's relay table.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "client/tests/RoomTestSupport.h"
#include "client/video/LayoutSync.h"

namespace {

// The main dialog as the synchronisation sees it: seventeen windows by slot and a log of
// what was asked.
class FakeArea : public ILayoutSyncView {
public:
    // Keeps the first 56 bytes of each state handed over, then lets onSend forward them, as the
    // presenter-to-member fixture does through the room relay.
    void SendLayout(const ST_LAYOUT_STATE& state) override
    {
        sent.emplace_back(reinterpret_cast<const BYTE*>(&state), reinterpret_cast<const BYTE*>(&state) + 56);
        if (onSend)
            onSend(sent.back());
    }
    // Every camera counts as broadcast except the one id named in notBroadcast.
    bool IsVideoBroadcast(WORD mediaId) override { return mediaId != notBroadcast; }
    WORD WindowMember(int slot) override { return windows[slot]; }
    // The swap changes what WindowMember reports afterwards, so a later apply sees the new
    // arrangement; the log text is what kApplyCases compares.
    void SwapVideoWindows(int a, int b) override
    {
        std::swap(windows[a], windows[b]);
        log += "swap " + std::to_string(a) + "," + std::to_string(b) + ";";
    }
    void RequestVideo(WORD mediaId, bool on) override
    {
        log += (on ? "recv " : "stop ") + std::to_string(mediaId) + ";";
    }
    void ApplyFullScreenState(const ST_LAYOUT_STATE& state) override
    {
        log += "layout " + std::to_string(state.bLayoutId) + ";";
    }
    void RelayoutMainDisplay(bool chatHidden) override
    {
        log += std::string("main") + (chatHidden ? " nochat" : "") + ";";
    }
    void ApplySplitPosition() override { log += "split;"; }
    void SwitchFullScreenVideo(WORD mediaId, bool on) override
    {
        log += "full " + std::to_string(mediaId) + (on ? " on;" : " off;");
    }
    void RecordLayoutState(const ST_LAYOUT_STATE&) override { ++records; }

    // The camera id shown in each slot, 0 while the slot is empty.
    std::array<WORD, kLayoutSlots> windows{};
    WORD notBroadcast = 0;
    std::vector<std::vector<BYTE>> sent;
    std::function<void(const std::vector<BYTE>&)> onSend;
    std::string log;
    int records = 0;
};

// Copies the whole structure; the apply table then cuts or pads the copy to each case's length.
std::vector<BYTE> Bytes(const ST_LAYOUT_STATE& s)
{
    return {reinterpret_cast<const BYTE*>(&s), reinterpret_cast<const BYTE*>(&s) + sizeof(s)};
}

}  // namespace

TEST(LayoutSync, SendsOnlyWhenTheFiftySixBytesChange)
{
    FakeArea area;
    CLayoutSync sync(area);
    const WORD chatTop = 522;
    // The first send always goes out because nothing has been sent before.
    EXPECT_TRUE(sync.SendLayoutState(1024, &chatTop));
    ASSERT_EQ(area.sent.size(), 1u);
    // Bytes 0 and 1 both start at 2; the starting layout is the five-window one.
    EXPECT_EQ(area.sent[0][0], 2) << "five windows at the start";
    EXPECT_EQ(area.sent[0][1], 2);
    // Little-endian: 1024 is 0x00 then 0x04, so low byte | high byte << 8 gives it back.
    EXPECT_EQ(area.sent[0][10] | area.sent[0][11] << 8, 1024);
    EXPECT_EQ(area.sent[0][12] | area.sent[0][13] << 8, 522);
    EXPECT_FALSE(sync.SendLayoutState(1024, &chatTop)) << "nothing changed";
    // Without a chat panel the previous split is kept, so the bytes equal the last sent ones and
    // nothing goes out.
    EXPECT_FALSE(sync.SendLayoutState(1024, nullptr)) << "no chat panel: the split stays";
    sync.SetSlotMember(3, 40);
    EXPECT_TRUE(sync.SendLayoutState(1024, &chatTop));
    ASSERT_EQ(area.sent.size(), 2u);
    // Slot ids start at byte 14, two bytes each, so slot 3's id is at 14 + 2 * 3 = 20, low byte
    // 40.
    EXPECT_EQ(area.sent[1][14 + 6], 40);
    // Losing and regaining the presenter role sends the whole state again.
    sync.ForgetLastSent();
    EXPECT_TRUE(sync.SendLayoutState(1024, &chatTop));
    EXPECT_EQ(area.sent.size(), 3u);
}

TEST(LayoutSync, ClearAbsentSendsCamerasThatAreNotBroadcastAsZero)
{
    FakeArea area;
    CLayoutSync sync(area);
    area.windows[0] = 12;
    area.windows[1] = 17;
    area.notBroadcast = 17;
    // Slot 1's id sits at byte 14 + 2 = 16; because 17 is not broadcast it goes out as 0, while
    // the state keeps 17.
    EXPECT_TRUE(sync.IsClearAbsent()) << "on from the start";
    sync.SetSlotMember(0, 12);
    sync.SetSlotMember(1, 17);  // shown, but its broadcast ended
    sync.SendLayoutState(768, nullptr);
    ASSERT_EQ(area.sent.size(), 1u);
    EXPECT_EQ(area.sent[0][14], 12);
    EXPECT_EQ(area.sent[0][16], 0);
    EXPECT_EQ(sync.State().wMediaIds[1], 17) << "only the outgoing copy is cleared";

    // Off: the windows' cameras are sent as they are.
    sync.ToggleClearAbsent();
    EXPECT_FALSE(sync.IsClearAbsent());
    // Off, 17 is sent; this differs from the 0 sent before, so the send happens.
    EXPECT_TRUE(sync.SendLayoutState(768, nullptr));
    ASSERT_EQ(area.sent.size(), 2u);
    EXPECT_EQ(area.sent[1][16], 17);
    // On again: the current state itself takes the cleared ids.
    sync.ToggleClearAbsent();
    EXPECT_EQ(sync.State().wMediaIds[0], 12);
    EXPECT_EQ(sync.State().wMediaIds[1], 0);
}

namespace {

// One received state: a change to the member's current state, the length it arrives with, whether
// it is taken, and the view calls and records it should cause.
struct ApplyCase {
    const char* name;
    std::function<void(ST_LAYOUT_STATE&)> change;  // applied to a copy of the current state
    std::size_t length;
    bool accepted;
    const char* log;  // what the member's window did
    int records;
};

// Lets gtest print a case by its name instead of its bytes.
void PrintTo(const ApplyCase& c, std::ostream* os)
{
    *os << c.name;
}

class ApplyTable : public ::testing::TestWithParam<ApplyCase> {};

// Anything but 56 bytes, a layout id above 11 or main display values 0, 3 or 32 are refused
// without touching the view. Slots 3 and 5 hold 20 and 40, so an unknown 33 in slot 3 stops 20 and
// requests 33, and swapping them only swaps windows. A change to dwFullScreen lays out again with
// the unchanged starting id 2. A change only to the video area size is recorded but moves nothing.
const ApplyCase kApplyCases[] = {
    {"EqualChangesNothingAndRecordsNothing", [](ST_LAYOUT_STATE&) {}, 56, true, "", 0},
    {"ShortIsRefused", [](ST_LAYOUT_STATE& s) { s.bLayoutId = 9; }, 55, false, "", 0},
    {"LongIsRefused", [](ST_LAYOUT_STATE& s) { s.bLayoutId = 9; }, 57, false, "", 0},
    {"LayoutIdTwelveIsRefused", [](ST_LAYOUT_STATE& s) { s.bLayoutId = 12; }, 56, false, "", 0},
    {"LayoutId255IsRefused", [](ST_LAYOUT_STATE& s) { s.bLayoutId = 255; }, 56, false, "", 0},
    {"MainDisplayZeroIsRefused", [](ST_LAYOUT_STATE& s) { s.bMainDisplay = 0; }, 56, false, "", 0},
    {"MainDisplayThreeIsRefused", [](ST_LAYOUT_STATE& s) { s.bMainDisplay = 3; }, 56, false, "", 0},
    {"MainDisplay32IsRefused", [](ST_LAYOUT_STATE& s) { s.bMainDisplay = 32; }, 56, false, "", 0},
    {"NewLayoutIdLaysOutAgain", [](ST_LAYOUT_STATE& s) { s.bLayoutId = 9; }, 56, true, "layout 9;", 1},
    {"LayoutElevenIsAccepted", [](ST_LAYOUT_STATE& s) { s.bLayoutId = 11; }, 56, true, "layout 11;", 1},
    {"FullScreenLayoutField", [](ST_LAYOUT_STATE& s) { s.dwFullScreen = 1; }, 56, true, "layout 2;", 1},
    {"MainDisplayWhiteboard", [](ST_LAYOUT_STATE& s) { s.bMainDisplay = 4; }, 56, true, "main;", 1},
    {"ChatHidden", [](ST_LAYOUT_STATE& s) { s.bChatHidden = 1; }, 56, true, "main nochat;", 1},
    {"SwappedWindowsSwapAndRequestNothing", [](ST_LAYOUT_STATE& s) { std::swap(s.wMediaIds[3], s.wMediaIds[5]); }, 56,
     true, "swap 3,5;", 1},
    {"UnknownCameraStopsTheSlotsAndAsksForIt", [](ST_LAYOUT_STATE& s) { s.wMediaIds[3] = 33; }, 56, true,
     "stop 20;recv 33;", 1},
    {"CameraIntoAnEmptySlotIsRequested", [](ST_LAYOUT_STATE& s) { s.wMediaIds[6] = 33; }, 56, true, "recv 33;", 1},
    {"CameraDroppedByThePresenterStops", [](ST_LAYOUT_STATE& s) { s.wMediaIds[5] = 0; }, 56, true, "stop 40;stop 40;",
     1},
    {"SplitInTheFiveWindowLayout",
     [](ST_LAYOUT_STATE& s) {
         // The layout is left at the starting five-window one, where a split position is applied.
         s.wSplitPos = 500;
         s.wRefHeight = 768;
     },
     56, true, "split;", 1},
    {"FullScreenVideo", [](ST_LAYOUT_STATE& s) { s.wFullScreenId = 20; }, 56, true, "full 20 on;", 1},
    {"OnlyTheVideoAreaSizeDiffers", [](ST_LAYOUT_STATE& s) { s.wVideoWidth = 999; }, 56, true, "", 1},
};

}  // namespace

TEST_P(ApplyTable, MemberFollowsTheReceivedState)
{
    const ApplyCase& c = GetParam();
    FakeArea area;
    CLayoutSync sync(area);
    // Slots 3 and 5 agree between the view and the synchronisation's state before anything is
    // received.
    area.windows[3] = 20;
    area.windows[5] = 40;
    sync.SetSlotMember(3, 20);
    sync.SetSlotMember(5, 40);
    ST_LAYOUT_STATE received = sync.State();
    c.change(received);
    std::vector<BYTE> bytes = Bytes(received);
    // Pads with zero bytes or cuts the copy to the case's length.
    bytes.resize(c.length, 0);
    const ST_LAYOUT_STATE before = sync.State();
    EXPECT_EQ(sync.ApplyLayoutState(bytes.data(), bytes.size()), c.accepted);
    EXPECT_EQ(area.log, c.log);
    EXPECT_EQ(area.records, c.records);
    if (!c.accepted) {
        // Byte for byte, a refused state leaves the member's state as it was.
        EXPECT_EQ(std::memcmp(&before, &sync.State(), 56), 0) << "a refused state changes nothing";
        return;
    }
    // What the member shows now matches the presenter where no request is outstanding.
    EXPECT_EQ(sync.State().bLayoutId, received.bLayoutId);
    EXPECT_EQ(sync.State().bMainDisplay, received.bMainDisplay);
    EXPECT_EQ(std::memcmp(sync.State().wMediaIds, received.wMediaIds, sizeof(received.wMediaIds)), 0);
}

INSTANTIATE_TEST_SUITE_P(Received, ApplyTable, ::testing::ValuesIn(kApplyCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(LayoutSync, SplitPositionIsDroppedOutsideTheFiveWindowAndTrainingLayouts)
{
    FakeArea area;
    CLayoutSync sync(area);
    ST_LAYOUT_STATE received = sync.State();
    // Layout 9 is neither the five-window nor the training layout, so the state is taken but its
    // split is set to 0 while the reference height stays.
    received.bLayoutId = 9;
    received.wSplitPos = 500;
    received.wRefHeight = 768;
    ASSERT_TRUE(sync.ApplyLayoutState(reinterpret_cast<const BYTE*>(&received), 56));
    EXPECT_EQ(sync.State().wSplitPos, 0);
    EXPECT_EQ(sync.State().wRefHeight, 768);
}

// The presenter (12) rearranges; the state travels through the member's room (relay
// table: presenter only, 56 bytes) and its layout following to the member's video area.
class PresenterToMember : public roomtest::RoomTest {
protected:
    // The presenter's sends go through the room's relay as user 12, and the view's
    // FollowLayoutState feeds them to the member's synchronisation, counting each one in
    // `applied`.
    PresenterToMember() : RoomTest(kRoomModeChair), presenter(presenterArea), member(memberArea)
    {
        // Only the presenter may send layout state through the relay table, so user 12 is made
        // one.
        Member(kPresenterId, "lead", kUserTypeChair).bLeadingStatus = kPresenter;
        room.Layout().SetDataLinkReady();
        presenterArea.onSend = [this](const std::vector<BYTE>& bytes) { Relay(kPresenterId, TD_LAYOUT_STATE, bytes); };
        ON_CALL(view, FollowLayoutState(::testing::_)).WillByDefault([this](const BYTE* state) {
            ++applied;
            member.ApplyLayoutState(state, kLayoutStateSize);
        });
    }
    static constexpr WORD kPresenterId = 12;
    // Declared before the two syncs, so each area exists before the sync built on it in the
    // initialiser list.
    FakeArea presenterArea, memberArea;
    CLayoutSync presenter, member;
    int applied = 0;
};

TEST_F(PresenterToMember, LayoutChangeReachesTheMemberOnce)
{
    presenterArea.windows[3] = 20;
    presenterArea.windows[5] = 40;
    presenter.SetSlotMember(3, 20);
    presenter.SetSlotMember(5, 40);
    presenter.State().bLayoutId = 9;
    presenter.SendLayoutState(800, nullptr);
    EXPECT_EQ(applied, 1);
    EXPECT_EQ(member.State().bLayoutId, 9);
    // The member's windows are empty, so after laying out it requests both of the presenter's
    // cameras.
    EXPECT_EQ(memberArea.log, "layout 9;recv 20;recv 40;");
    // The same arrangement again sends nothing; the member sees it once.
    presenter.SendLayoutState(800, nullptr);
    EXPECT_EQ(applied, 1);
    // A drag of window 3 onto 5 on the presenter: the member swaps the same windows.
    memberArea.windows[3] = 20;
    memberArea.windows[5] = 40;
    memberArea.log.clear();
    presenter.SwapSlots(3, 5);
    presenter.SendLayoutState(800, nullptr);
    EXPECT_EQ(applied, 2);
    EXPECT_EQ(memberArea.log, "swap 3,5;");
}

TEST_F(PresenterToMember, AnAttendeeCannotMoveTheMembersLayout)
{
    Member(16, "ann");
    ST_LAYOUT_STATE state{};
    state.bLayoutId = 9;
    state.bMainDisplay = kShowVideo;
    // User 16 is an ordinary attendee, so the relay refuses the state and FollowLayoutState is
    // never called.
    EXPECT_FALSE(Relay(16, TD_LAYOUT_STATE, Bytes(state)));
    EXPECT_EQ(applied, 0);
}
