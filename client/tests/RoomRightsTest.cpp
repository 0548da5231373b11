// Each right by name for every combination of room mode, own type and presenter status
// that tells them apart, and the record flag; a room not yet entered grants no manage right.

#include <gtest/gtest.h>

#include "client/room/RoomRights.h"

namespace {

// Own type values for the cases. 1 is also the type the room fixture gives this client. kOtherType
// appears only in chair mode, where the expected answers are the same as for an attendee.
constexpr BYTE kAttendee = 1;
constexpr BYTE kOtherType = 2;

// One row: the state given to CRoomRights and the expected answer for each right. The name becomes
// the test's suffix, so it must be unique and contain only letters, digits or underscores.
struct RightsCase {
    const char* name;
    CRoomRights::State state;
    bool manage, record, edit, present, leadsLayout, direct, controlScreen;
};

// Makes gtest print a failing parameter by its name instead of as raw bytes.
void PrintTo(const RightsCase& c, std::ostream* os)
{
    *os << c.name;
}

// State of a member who has already entered the room, with the record flag off by default. The
// leading true is the only difference from the notInRoom rows, which spell the state out with
// false.
CRoomRights::State In(BYTE mode, BYTE type, BYTE leading, bool recordFlag = false)
{
    return CRoomRights::State{true, mode, type, leading, recordFlag};
}

// Each row runs as its own test, named States/RoomRights.AnswerEachRightByName/<name>.
class RoomRights : public ::testing::TestWithParam<RightsCase> {};

}  // namespace

TEST_P(RoomRights, AnswerEachRightByName)
{
    const RightsCase& c = GetParam();
    // A new CRoomRights is built for each row, so no row can affect another's answers.
    const CRoomRights rights(c.state);
    EXPECT_EQ(rights.MayManage(), c.manage);
    EXPECT_EQ(rights.MayRecord(), c.record);
    EXPECT_EQ(rights.MayEdit(), c.edit);
    EXPECT_EQ(rights.MayPresent(), c.present);
    EXPECT_EQ(rights.LeadsLayout(), c.leadsLayout);
    EXPECT_EQ(rights.MayDirectMembers(), c.direct);
    EXPECT_EQ(rights.MayControlScreen(), c.controlScreen);
}

// Columns: manage, record, edit, present, leads layout, direct members, control screen.
INSTANTIATE_TEST_SUITE_P(
    States, RoomRights,
    ::testing::Values(RightsCase{"freeAttendee", In(kRoomModeFree, kAttendee, kLeadingNone), true, false, true, false,
                                 false, false, false},
                      RightsCase{"freeAttendeeWaiting", In(kRoomModeFree, kAttendee, kLeadingWaiting), true, false,
                                 true, false, false, false, false},
                      RightsCase{"freePresenter", In(kRoomModeFree, kAttendee, kPresenter), true, false, true, true,
                                 false, true, false},
                      RightsCase{"freeChair", In(kRoomModeFree, kUserTypeChair, kLeadingNone), true, true, true, false,
                                 false, true, true},
                      RightsCase{"chairModeAttendee", In(kRoomModeChair, kAttendee, kLeadingNone), false, false, false,
                                 false, false, false, false},
                      RightsCase{"chairModeWaiting", In(kRoomModeChair, kAttendee, kLeadingWaiting), false, false,
                                 false, false, false, false, false},
                      RightsCase{"chairModeOtherType", In(kRoomModeChair, kOtherType, kLeadingNone), false, false,
                                 false, false, false, false, false},
                      RightsCase{"chairModePresenter", In(kRoomModeChair, kAttendee, kPresenter), true, false, true,
                                 true, true, true, false},
                      RightsCase{"chairModeChair", In(kRoomModeChair, kUserTypeChair, kLeadingNone), true, true, false,
                                 false, false, true, true},
                      RightsCase{"chairModeChairPresenting", In(kRoomModeChair, kUserTypeChair, kPresenter), true, true,
                                 true, true, true, true, true},
                      RightsCase{"recordFlagLetsAttendeesRecord", In(kRoomModeChair, kAttendee, kLeadingNone, true),
                                 false, true, false, false, false, false, false},
                      RightsCase{"notInRoomYet",
                                 CRoomRights::State{false, kRoomModeFree, kAttendee, kLeadingNone, false}, false, false,
                                 true, false, false, false, false},
                      RightsCase{"notInRoomPresenter",
                                 CRoomRights::State{false, kRoomModeChair, kAttendee, kPresenter, false}, false, false,
                                 true, true, false, true, false}),
    [](const ::testing::TestParamInfo<RightsCase>& info) { return std::string(info.param.name); });
