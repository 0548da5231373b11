// The control panel's five drop-down menus as tables: the items in order (ids, texts,
// separators, the language submenu, the two appended spaces) and, per room mode and right,
// which items are enabled and checked.

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>
#include <string>

#include "client/panels/CommandIds.h"
#include "client/panels/PanelMenu.h"

namespace {

// The menu written as one line: ids, "-" for a separator, "[key" for the submenu,
// ">" before a submenu entry and "+" after a padded one.
std::string Shape(const std::vector<PanelMenuItem>& items)
{
    // Tokens are joined by single spaces; testing `out` for emptiness keeps a space off the front,
    // so a menu starting with a separator gives "-" and not " -".
    std::string out;
    for (const PanelMenuItem& item : items) {
        if (!out.empty())
            out += ' ';
        // A separator has no id worth showing, so only '-' is written and the id and padding
        // checks are skipped.
        if (item.kind == PanelMenuItem::Separator) {
            out += '-';
            continue;
        }
        // A submenu header is written by its key, not its id, which is why the system menu's
        // expected string shows "[IDS_MENU_LAN" where a number would otherwise be.
        if (item.kind == PanelMenuItem::Submenu) {
            out += std::string("[") + item.key;
            continue;
        }
        // Entries inside a submenu get a '>' in front: in the system menu, "[IDS_MENU_LAN >32860
        // >32861+" means both language items sit under the header and the second one is padded.
        if (item.inSubmenu)
            out += '>';
        out += std::to_string(item.id);
        // A padded item ends in '+', for example "32851+" in the operations menu.
        if (item.padded)
            out += '+';
    }
    return out;
}

// Returns the first command item with the id, or nullptr if there is none. Separators and submenu
// headers are skipped even if their id field matches. The pointer points into `items`, so it is
// valid only while that vector lives and is not rebuilt.
const PanelMenuItem* Find(const std::vector<PanelMenuItem>& items, UINT id)
{
    for (const PanelMenuItem& item : items)
        if (item.kind == PanelMenuItem::Command && item.id == id)
            return &item;
    return nullptr;
}

// The base state for every case in this file: English, audio present, userType 1 and layoutId 2. A
// rule case's `state` function changes only the fields it names on top of this.
PanelMenuInput Attendee()
{
    PanelMenuInput in;
    in.language = "English";
    in.hasAudio = true;
    in.userType = 1;
    in.layoutId = 2;
    return in;
}

TEST(ControlPanelMenu, ItemsInOrderWithSeparatorsSubmenuAndPadding)
{
    PanelMenuInput in = Attendee();
    // The language submenu sits between the first two items and 32778, with a separator on each
    // side.
    EXPECT_EQ(Shape(BuildPanelMenu(kSystemMenu, in)), "32776 32857 - [IDS_MENU_LAN >32860 >32861+ 32778 - 32777");
    EXPECT_EQ(Shape(BuildPanelMenu(kRequestsMenu, in)), "32779 32785 - 32856 32855 32864 32863");
    EXPECT_EQ(Shape(BuildPanelMenu(kOperationsMenu, in)),
              "32780 32786 - 32853 - 32851+ 32852+ - 32872+ 32915+ - 32921");
    EXPECT_EQ(Shape(BuildPanelMenu(kManagementMenu, in)),
              "32913 32917 - 32912 32916+ - 33003 33004 - 33007 33008 - 33005 33006 - 32858 - 32914");
    EXPECT_EQ(Shape(BuildPanelMenu(kLayoutMenu, in)),
              "32900 32910 32901 32902 32903 32904 32908 32905 32906 32909 32907 - 32911 33009");
    // The settings and the second monitor add their groups.
    in.useFileSend = true;
    in.useMediaShare = true;
    in.secondMonitor = true;
    // useFileSend adds its own separator and the pair 32873 32880 at the end of the requests menu.
    // Compare this with the same menu built above without the setting.
    EXPECT_EQ(Shape(BuildPanelMenu(kRequestsMenu, in)), "32779 32785 - 32856 32855 32864 32863 - 32873 32880");
    // useMediaShare puts the padded pair 32866+ 32867+ in its own group, between the screen items
    // and the 32872 group.
    EXPECT_EQ(Shape(BuildPanelMenu(kOperationsMenu, in)),
              "32780 32786 - 32853 - 32851+ 32852+ - 32866+ 32867+ - 32872+ 32915+ - 32921");
    // secondMonitor adds a separator and the five ids of kSecond after 33009.
    EXPECT_EQ(Shape(BuildPanelMenu(kLayoutMenu, in)),
              "32900 32910 32901 32902 32903 32904 32908 32905 32906 32909 32907 - 32911 33009 - 32875 32879 "
              "32876 32877 32878");
    // Indexes outside the menus, both above and below, give an empty list rather than a crash or a
    // default menu.
    EXPECT_TRUE(BuildPanelMenu(5, in).empty());
    EXPECT_TRUE(BuildPanelMenu(-1, in).empty());
}

TEST(ControlPanelMenu, TheRoomTransferListIsInTheManagementMenuWithItsSettingForTheChair)
{
    PanelMenuInput in = Attendee();
    in.useRoomTransfer = true;
    std::vector<PanelMenuItem> items = BuildPanelMenu(kManagementMenu, in);
    // 32922 comes last, after its own separator, so the checks below can read it with
    // items.back().
    EXPECT_EQ(Shape(items),
              "32913 32917 - 32912 32916+ - 33003 33004 - 33007 33008 - 33005 33006 - 32858 - 32914 - 32922");
    EXPECT_STREQ(items.back().key, "IDS_MENU_ROOMTRANSFER");
    EXPECT_FALSE(items.back().enabled) << "only the chair moves members";
    // The same item with userType 0 stays in last place and becomes enabled.
    in.userType = 0;
    items = BuildPanelMenu(kManagementMenu, in);
    EXPECT_EQ(items.back().id, 32922u);
    EXPECT_TRUE(items.back().enabled);
}

TEST(ControlPanelMenu, TextsAreTheLanguageKeys)
{
    const PanelMenuInput in = Attendee();
    // Every command key the menus produce for the Attendee state. The useFileSend, useMediaShare,
    // secondMonitor and useRoomTransfer items are missing because Attendee leaves those settings
    // off. An extra item would fail the ASSERT below.
    const std::map<UINT, std::string> keys = {
        {32776, "IDS_MENU_OPTION"},
        {32857, "IDS_MENU_RP"},
        {32860, "IDS_MENU_ENG"},
        {32861, "IDS_MENU_SCH"},
        {32778, "IDS_MENU_ABOUT"},
        {32777, "IDS_MENU_EXIT"},
        {32779, "IDS_TOOLTIP_SPEAKER"},
        {32785, "IDS_TOOLTIP_UNSPEAKER"},
        {32856, "IDS_TOOLTIP_RECORD"},
        {32855, "IDS_TOOLTIP_UNRECORD"},
        {32864, "IDS_MENU_OPENXP"},
        {32863, "IDS_MENU_OPENRD"},
        {32780, "IDS_TOOLTIP_PRE"},
        {32786, "IDS_TOOLTIP_UNPRE"},
        {32853, "IDS_TOOLTIP_UPLOAD"},
        {32851, "IDS_MENU_STARTSCREEN"},
        {32852, "IDS_MENU_STOPSCREEN"},
        {32872, "IDS_MENU_AUTOVIDEOSYN"},
        {32915, "IDS_MENU_HANDLEVIDEOSYN"},
        {32921, "IDS_MENU_SILENCE"},
        {32913, "IDS_MENU_CHAIR"},
        {32917, "IDS_MENU_UNCHAIR"},
        {32912, "IDS_LOCKCONF"},
        {32916, "IDS_UNLOCKCONF"},
        {33003, "IDS_MENU_RECOED"},
        {33004, "IDS_MENU_FORBID_RECORD"},
        {33007, "IDS_MENU_WORD_CHAT"},
        {33008, "IDS_MENU_FORBID_WORD_CHAT"},
        {33005, "IDS_MENU_CREATE_PC"},
        {33006, "IDS_MENU_MANAGE_PC"},
        {32858, "IDS_MENU_HORSELAMP"},
        {32914, "IDS_MENU_NOTSYNC"},
        {32900, "IDS_MENU_1V"},
        {32910, "IDS_MENU_2V"},
        {32901, "IDS_MENU_4V"},
        {32902, "IDS_MENU_5V"},
        {32903, "IDS_MENU_6V"},
        {32904, "IDS_MENU_8V"},
        {32908, "IDS_MENU_9V"},
        {32905, "IDS_MENU_10V"},
        {32906, "IDS_MENU_13V"},
        {32909, "IDS_MENU_16V"},
        {32907, "IDS_MENU_TV"},
        {32911, "IDS_MENU_CHATS"},
        {33009, "IDS_MENU_FULLSC"},
    };
    // Counts the command items of all menus. Comparing the count with keys.size() at the end
    // catches map entries that no menu produced, as long as no id appears twice across the menus.
    int seen = 0;
    for (int menu = 0; menu < kPanelMenuCount; ++menu)
        for (const PanelMenuItem& item : BuildPanelMenu(menu, in)) {
            // Separators and submenu headers are not counted. The language entries inside the
            // submenu are commands, so they are counted, and that is why 32860 and 32861 are in
            // the map.
            if (item.kind != PanelMenuItem::Command)
                continue;
            // ASSERT rather than EXPECT: keys.at on an id missing from the map would throw, so the
            // test must stop first.
            ASSERT_TRUE(keys.count(item.id)) << item.id;
            EXPECT_EQ(item.key, keys.at(item.id)) << item.id;
            ++seen;
        }
    EXPECT_EQ(seen, static_cast<int>(keys.size()));
}

// ------------------------------------------------------------- enable and check rules

struct RuleCase {
    // Used by PrintTo and by the test-name generator of the instantiation.
    const char* name;
    int menu;
    // Applied to a fresh Attendee() state before the menu is built.
    std::function<void(PanelMenuInput&)> state;
    std::set<UINT> enabled;  // of the items listed in `about`
    // Compared only after being narrowed to `about`, so an id listed here but missing from `about`
    // is ignored.
    std::set<UINT> checked;
    // The ids whose enabled and checked state the case looks at. Each id must be built by the menu
    // in that state, because the test asserts that Find succeeds.
    std::set<UINT> about;
};

// gtest calls this to print the parameter of a failing case, so the output shows the case name
// instead of a raw byte dump.
void PrintTo(const RuleCase& c, std::ostream* os)
{
    *os << c.name;
}

// These sets also decide which items the final loop of the test leaves out of its "enabled and
// unchecked" check.
const std::set<UINT> kSpeech = {32779, 32785, 32856, 32855};
const std::set<UINT> kOperations = {32780, 32786, 32851, 32852, 32866, 32867, 32872, 32915, 32921};
const std::set<UINT> kManagement = {32913, 32917, 32912, 32916, 33003, 33004, 33007, 33008, 33005, 33006, 32858, 32914};
const std::set<UINT> kLayouts = {32900, 32910, 32901, 32902, 32903, 32904, 32908,
                                 32905, 32906, 32909, 32907, 32911, 33009};
// The items the layout menu adds when secondMonitor is set.
const std::set<UINT> kSecond = {32875, 32879, 32876, 32877, 32878};

// The layout ids together with the second-monitor ids, for layout cases that turn on a second
// monitor.
std::set<UINT> LayoutAndSecond()
{
    std::set<UINT> all = kLayouts;
    all.insert(kSecond.begin(), kSecond.end());
    return all;
}

// userType 0 is the value under which the management cases enable the chair's items; chairUnlocked
// enables 32917 and 32912, for example.
auto Chair = [](PanelMenuInput& in) { in.userType = 0; };
// Sets both leadingStatus and recordLeadingStatus. recordPresenterOnly and clientPresenterOnly
// show that each alone enables a different set, so both are needed for the full presenter result.
auto Presenter = [](PanelMenuInput& in) {
    in.leadingStatus = 2;
    in.recordLeadingStatus = 2;
};

// Each row holds a name, a menu, a state change, the expected enabled ids, the expected checked
// ids and the ids looked at.
const RuleCase kRuleCases[] = {
    {"languageEnglish",
     kSystemMenu,
     [](PanelMenuInput& in) { in.language = "English"; },
     {32860, 32861},
     {32860},
     {32860, 32861}},
    {"languageChinese",
     kSystemMenu,
     [](PanelMenuInput& in) { in.language = "Simplified Chinese"; },
     {32860, 32861},
     {32861},
     {32860, 32861}},
    {"languageOther",
     kSystemMenu,
     [](PanelMenuInput& in) { in.language = "Traditional Chinese"; },
     {32860, 32861},
     {},
     {32860, 32861}},
    // Requests.
    {"noAudio", kRequestsMenu, [](PanelMenuInput& in) { in.hasAudio = false; }, {}, {}, kSpeech},
    {"noAudioSpeaking",
     kRequestsMenu,
     [](PanelMenuInput& in) {
         // Without audio the speech items stay disabled even while speaking, yet recordFlag still
         // enables 32856.
         in.hasAudio = false;
         in.speakStatus = 2;
         in.recordFlag = true;
     },
     {32856},
     {},
     kSpeech},
    {"idleAttendeeNoRecordFlag", kRequestsMenu, [](PanelMenuInput&) {}, {32779}, {}, kSpeech},
    {"waiting", kRequestsMenu, [](PanelMenuInput& in) { in.speakStatus = 1; }, {32785}, {}, kSpeech},
    {"speaking", kRequestsMenu, [](PanelMenuInput& in) { in.speakStatus = 2; }, {32785}, {}, kSpeech},
    {"recordFlag", kRequestsMenu, [](PanelMenuInput& in) { in.recordFlag = true; }, {32779, 32856}, {}, kSpeech},
    {"chairRecords", kRequestsMenu, Chair, {32779, 32856}, {}, kSpeech},
    {"recordingRuns",
     kRequestsMenu,
     [](PanelMenuInput& in) {
         // Once a recording runs, 32855 is enabled in place of 32856; 32779 is unaffected.
         in.recording = true;
         in.recordFlag = true;
     },
     {32779, 32855},
     {},
     kSpeech},
    // Operations, for an attendee, a waiting one and a presenter.
    {"attendeeOperations",
     kOperationsMenu,
     [](PanelMenuInput& in) { in.useMediaShare = true; },
     {32780},
     {},
     kOperations},
    {"waitingPresenter",
     kOperationsMenu,
     [](PanelMenuInput& in) {
         // leadingStatus 1 enables only 32786, and all the share items stay disabled.
         in.useMediaShare = true;
         in.leadingStatus = 1;
     },
     {32786},
     {},
     kOperations},
    {"presenter",
     kOperationsMenu,
     [](PanelMenuInput& in) {
         // As presenter, the start items 32851 and 32866 are enabled, along with 32915 and 32921;
         // 32780 gives way to 32786.
         Presenter(in);
         in.useMediaShare = true;
     },
     {32786, 32851, 32866, 32915, 32921},
     {},
     kOperations},
    {"presenterSharing",
     kOperationsMenu,
     [](PanelMenuInput& in) {
         // screenBroadcastState 1 swaps 32851 for 32852 and mediaShareState 1 swaps 32866 for
         // 32867. With clearAbsent, 32872 is enabled and 32915 is disabled, the reverse of the
         // plain presenter row.
         Presenter(in);
         in.useMediaShare = true;
         in.screenBroadcastState = 1;
         in.mediaShareState = 1;
         in.clearAbsent = true;
     },
     {32786, 32852, 32867, 32872, 32921},
     {},
     kOperations},
    {"secondMonitorShowsScreen",
     kOperationsMenu,
     [](PanelMenuInput& in) {
         // With secondMonitorContent 6, neither 32851 nor 32852 is enabled. `about` leaves out
         // 32866 and 32867 because useMediaShare is off, so the menu does not build them and Find
         // would fail.
         Presenter(in);
         in.secondMonitor = true;
         in.secondMonitorContent = 6;
     },
     {32786, 32915, 32921},
     {},
     {32786, 32851, 32852, 32872, 32915, 32921}},
    // The record says presenter before the client's own status caught up, and back.
    {"recordPresenterOnly",
     kOperationsMenu,
     [](PanelMenuInput& in) { in.recordLeadingStatus = 2; },
     {32780, 32915, 32921},
     {},
     {32780, 32786, 32851, 32852, 32872, 32915, 32921}},
    {"clientPresenterOnly",
     kOperationsMenu,
     [](PanelMenuInput& in) { in.leadingStatus = 2; },
     {32786, 32851},
     {},
     {32780, 32786, 32851, 32852, 32872, 32915, 32921}},
    // Management: attendee, chair unlocked / locked, flags.
    {"attendeeManagement",
     kManagementMenu,
     [](PanelMenuInput& in) {
         // For userType 1, neither locked nor recordFlag changes anything: only 32913 is enabled.
         in.locked = true;
         in.recordFlag = true;
     },
     {32913},
     {},
     kManagement},
    {"attendeeFollowPaused",
     kManagementMenu,
     [](PanelMenuInput& in) { in.layoutFollowPaused = true; },
     {32913},
     {32914},
     kManagement},
    {"chairUnlocked",
     kManagementMenu,
     Chair,
     {32917, 32912, 33003, 33007, 33005, 33006, 32858, 32914},
     {},
     kManagement},
    {"chairLockedFlagsSet",
     kManagementMenu,
     [](PanelMenuInput& in) {
         // For the chair, locked swaps 32912 for 32916, recordFlag swaps 33003 for 33004 and
         // chatFlag swaps 33007 for 33008. layoutFollowPaused checks 32914.
         in.userType = 0;
         in.locked = true;
         in.recordFlag = true;
         in.chatFlag = true;
         in.layoutFollowPaused = true;
     },
     {32917, 32916, 33004, 33008, 33005, 33006, 32858, 32914},
     {32914},
     kManagement},
    // Layout, with and without the manage right, and with a second monitor.
    {"layoutNoRight", kLayoutMenu, [](PanelMenuInput& in) { in.layoutId = 2; }, {}, {32902, 32911}, kLayouts},
    {"layoutManager",
     kLayoutMenu,
     [](PanelMenuInput& in) {
         // manageRight enables every layout item. layoutId 7 checks 32907, and chatHidden removes
         // the check from 32911 that layoutNoRight shows.
         in.manageRight = true;
         in.layoutId = 7;
         in.chatHidden = true;
     },
     kLayouts,
     {32907},
     kLayouts},
    {"layoutTwoWindows",
     kLayoutMenu,
     [](PanelMenuInput& in) {
         // layoutId 11 checks 32910. Across the table, ids 0, 2, 7, 9 and 11 check 32900, 32902,
         // 32907, 32909 and 32910.
         in.manageRight = true;
         in.layoutId = 11;
     },
     kLayouts,
     {32910, 32911},
     kLayouts},
    {"layoutOfEachId", kLayoutMenu, [](PanelMenuInput& in) { in.layoutId = 9; }, {}, {32909, 32911}, kLayouts},
    {"videosOnSecondMonitor",
     kLayoutMenu,
     [](PanelMenuInput& in) {
         // With content 3 on the second monitor, only 32900, 32910, 32911 and 33009 stay enabled
         // among the layout items, next to all five second-monitor items; 32879 is checked.
         in.manageRight = true;
         in.layoutId = 0;
         in.secondMonitor = true;
         in.secondMonitorContent = 3;
     },
     {32900, 32910, 32911, 33009, 32875, 32879, 32876, 32877, 32878},
     {32900, 32911, 32879},
     LayoutAndSecond()},
    {"trainingUncheckedWhileVideosAway",
     kLayoutMenu,
     [](PanelMenuInput& in) {
         // Without the manage right, layoutId 7 still leaves 32907 unchecked while content 1 is on
         // the second monitor. 32910 stays enabled.
         in.layoutId = 7;
         in.secondMonitor = true;
         in.secondMonitorContent = 1;
     },
     {32910, 32875, 32879, 32876, 32877, 32878},
     {32911, 32875},
     LayoutAndSecond()},
    {"secondMonitorWhiteboardWhileBroadcasting",
     kLayoutMenu,
     [](PanelMenuInput& in) {
         // Content 4 checks 32876. While the screen broadcasts, 32877 is the only second-monitor
         // item that is disabled.
         in.secondMonitor = true;
         in.secondMonitorContent = 4;
         in.screenBroadcastState = 1;
     },
     {32875, 32879, 32876, 32878},
     {32876},
     kSecond},
    {"secondMonitorMediaAndScreen",
     kLayoutMenu,
     [](PanelMenuInput& in) {
         // Content 5 checks 32878 and leaves all five items enabled.
         in.secondMonitor = true;
         in.secondMonitorContent = 5;
     },
     kSecond,
     {32878},
     kSecond},
    {"secondMonitorScreen",
     kLayoutMenu,
     [](PanelMenuInput& in) {
         // Content 6 checks 32877.
         in.secondMonitor = true;
         in.secondMonitorContent = 6;
     },
     kSecond,
     {32877},
     kSecond},
};

class ControlPanelMenuRules : public ::testing::TestWithParam<RuleCase> {};

TEST_P(ControlPanelMenuRules, EnabledAndChecked)
{
    const RuleCase& c = GetParam();
    PanelMenuInput in = Attendee();
    // The state change is applied to a fresh base state, so cases never leak into each other.
    c.state(in);
    const std::vector<PanelMenuItem> items = BuildPanelMenu(c.menu, in);
    std::set<UINT> enabled, checked;
    // Only the ids in `about` are read; ASSERT_NE stops the case if the menu did not build one of
    // them.
    for (UINT id : c.about) {
        const PanelMenuItem* item = Find(items, id);
        ASSERT_NE(item, nullptr) << id;
        if (item->enabled)
            enabled.insert(id);
        if (item->checked)
            checked.insert(id);
    }
    EXPECT_EQ(enabled, c.enabled);
    // The expected checked set is narrowed to `about`, matching the narrowing of `checked` above.
    std::set<UINT> expectedChecked;
    for (UINT id : c.checked)
        if (c.about.count(id))
            expectedChecked.insert(id);
    EXPECT_EQ(checked, expectedChecked);
    // Items the rules do not name are enabled and unchecked.
    for (const PanelMenuItem& item : items)
        if (item.kind == PanelMenuItem::Command && !kSpeech.count(item.id) && !kOperations.count(item.id) &&
            !kManagement.count(item.id) && !kLayouts.count(item.id) && !kSecond.count(item.id) && item.id != 32860 &&
            item.id != 32861) {
            // Any command outside all rule sets and the two language ids must always be enabled
            // and unchecked, for example 32776, 32777 and the upload item 32853.
            EXPECT_TRUE(item.enabled) << item.id;
            EXPECT_FALSE(item.checked) << item.id;
        }
}

// Test names come from RuleCase::name, so each name must be unique and made only of letters,
// digits and underscores, as gtest requires.
INSTANTIATE_TEST_SUITE_P(Table, ControlPanelMenuRules, ::testing::ValuesIn(kRuleCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
