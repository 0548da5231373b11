// The private chat group dialogs. Against a member table of our own: who is offered, the
// two-to-eight limits, the questions before a group ends, the groups' names and order.
// Through the reference server with three clients: the chair creates a group of two in the
// create dialog, then adds himself, takes one out and dismisses the group in the manage
// dialog, and every client sees each step.

#include <gtest/gtest.h>

#include <QTreeWidgetItem>
#include <map>

#include "client/panels/ClientMessage.h"
#include "client/panels/CommandIds.h"
#include "client/panels/DlgCreatePCGroup.h"
#include "client/panels/DlgManagePCGroup.h"
#include "client/panels/DlgUserList.h"
#include "client/panels/IPCGroupHost.h"
#include "client/panels/PCGroupList.h"
#include "client/room/RoomMembers.h"
#include "client/tests/CommandTestSupport.h"
#include "client/tests/GroupDialogSupport.h"
#include "client/tests/MainTestEnv.h"
#include "common/LangText.h"
#include "common/ui/SkinButton.h"
#include "common/ui/SkinComboBox.h"

using namespace maintest;
using namespace cmdtest;
using grouptest::FakeGroupHost;

namespace {

// Answers every message box with answer and writes down the language keys it showed.
class Prompts {
public:
    explicit Prompts(int answer = IDOK)
    {
        // The presenter is installed for the lifetime of this object. Every box must carry the
        // IDS_QUVELAN title, and each one gets the fixed answer.
        SetClientMessagePresenter([this, answer](const std::string& title, const std::string& text, int) {
            EXPECT_EQ(title, LoadLangString("IDS_QUVELAN"));
            shown.push_back(KeyOf(text));
            return answer;
        });
    }
    // The presenter is reset to an empty function, so that no later box reaches this object after
    // it is destroyed.
    ~Prompts() { SetClientMessagePresenter({}); }
    std::vector<std::string> shown;

private:
    // Maps a shown text back to one of the six language keys. An unknown text is kept as it is, so
    // a failure prints it.
    static std::string KeyOf(const std::string& text)
    {
        for (const char* key : {"IDS_GROUP_LEAST_USER", "IDS_PC_NOT_SEL_JOIN_USER", "IDS_PC_USER_OVER_COUNT",
                                "IDS_PC_NOT_SEL_EXIT_USER", "IDS_PC_EXIT_GROUP", "IDS_PC_EXIT_CUR_GROUP"})
            if (text == LoadLangString(key))
                return key;
        return text;
    }
};

std::vector<WORD> Ids(std::initializer_list<int> ids)
{
    return std::vector<WORD>(ids.begin(), ids.end());
}

class GroupDialogs : public ::testing::Test {
protected:
    ClientDir dir;
    FakeGroupHost host;
};

struct CreateCase {
    int ticked;
    bool created;
};

void PrintTo(const CreateCase& c, std::ostream* os)
{
    *os << c.ticked << " ticked";
}

class CreateLimits : public GroupDialogs, public ::testing::WithParamInterface<CreateCase> {};

}  // namespace

TEST_F(GroupDialogs, CreateOffersTheMembersInNoGroupTheOwnUserFirst)
{
    host.Add(4, "bob");
    host.Add(8, "carol", 0x77);
    host.Add(12, "alice");
    host.Add(16, "dave");
    host.own = 12;
    CDlgCreatePCGroup dialog(host);
    dialog.Create();
    // Carol is in group 0x77 and is left out. The own user 12 comes first, then the others in the
    // order they were added.
    EXPECT_EQ(dialog.List()->Users(), Ids({12, 4, 16}));
    EXPECT_EQ(dialog.List()->topLevelItem(0)->text(0), QStringLiteral("alice"));
    EXPECT_TRUE(dialog.List()->isHeaderHidden());
    EXPECT_EQ(dialog.size(), QSize(CDlgCreatePCGroup::kWidth, CDlgCreatePCGroup::kHeight));

    // Cancel and the close button change nothing.
    Prompts prompts;
    dialog.List()->SetChecked(4, true);
    dialog.List()->SetChecked(16, true);
    dialog.CancelButton()->click();
    // Cancel and the close button both end the dialog with IDCANCEL, with no joins and no prompts.
    EXPECT_EQ(dialog.result(), IDCANCEL);
    dialog.CloseButton()->click();
    EXPECT_EQ(dialog.result(), IDCANCEL);
    EXPECT_TRUE(host.joins.empty());
    EXPECT_TRUE(prompts.shown.empty());
}

TEST_P(CreateLimits, TwoToEightTickedMakeOneGroupOtherCountsSaySo)
{
    const CreateCase& c = GetParam();
    // Ten members in group 0, with ids 4 to 40.
    for (WORD i = 1; i <= 10; ++i)
        host.Add(static_cast<WORD>(i * 4), "m" + std::to_string(i));
    host.own = 4;
    Prompts prompts;
    CDlgCreatePCGroup dialog(host);
    dialog.Create();
    dialog.show();
    const std::vector<WORD> all = dialog.List()->Users();
    for (int i = 0; i < c.ticked; ++i)
        dialog.List()->SetChecked(all[static_cast<std::size_t>(i)], true);
    dialog.OkButton()->click();
    if (c.created) {
        EXPECT_TRUE(prompts.shown.empty());
        EXPECT_EQ(dialog.result(), IDOK);
        ASSERT_EQ(host.joins.size(), static_cast<std::size_t>(c.ticked));
        // Each ticked user joins the new group host.made in list order.
        for (int i = 0; i < c.ticked; ++i)
            EXPECT_EQ(host.joins[static_cast<std::size_t>(i)],
                      std::make_pair(all[static_cast<std::size_t>(i)], host.made));
    } else {
        // Too few or too many ticked users gives one prompt, and the dialog stays open.
        EXPECT_EQ(prompts.shown, std::vector<std::string>{"IDS_GROUP_LEAST_USER"});
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_TRUE(host.joins.empty());
        EXPECT_EQ(host.made, 0x10000u);  // no group id used up
    }
}

// The values 1 and 2 and the values 8 and 9 sit on either side of each limit. The test names
// become ticked0, ticked1 and so on.
INSTANTIATE_TEST_SUITE_P(Counts, CreateLimits,
                         ::testing::Values(CreateCase{0, false}, CreateCase{1, false}, CreateCase{2, true},
                                           CreateCase{8, true}, CreateCase{9, false}),
                         [](const auto& info) { return "ticked" + std::to_string(info.param.ticked); });

TEST_F(GroupDialogs, ManageNamesTheGroupsInTheOrderOfTheirFirstMembers)
{
    host.Add(4, "bob", 0x500);
    host.Add(8, "carol", 0x300);
    host.Add(12, "alice");
    host.Add(16, "dave", 0x500);
    host.Add(20, "erin", 0x300);
    host.Add(24, "frank");
    CDlgManagePCGroup dialog(host);
    dialog.Create();
    ASSERT_EQ(dialog.GroupBox()->count(), 2);
    // Group 0x500's first member, bob, was added before carol of group 0x300, so 0x500 is group 1.
    // The names are numbered from 1 in the default language.
    EXPECT_EQ(dialog.GroupBox()->itemText(0), QStringLiteral("私聊组1"));
    EXPECT_EQ(dialog.GroupBox()->itemText(1), QStringLiteral("私聊组2"));
    SelectLanguageFile("English");
    dialog.RefreshGroups();
    EXPECT_EQ(dialog.GroupBox()->itemText(0), QStringLiteral("Chat group 1")) << "the English form";
    // Switches back so that the later text checks use the same language as before.
    SelectLanguageFile("Simplified Chinese");
    EXPECT_EQ(dialog.SelectedGroup(), 0x500u);
    EXPECT_EQ(dialog.MemberList()->Users(), Ids({4, 16}));
    // The free list holds the members in group 0.
    EXPECT_EQ(dialog.FreeList()->Users(), Ids({12, 24}));
    EXPECT_EQ(dialog.MemberList()->headerItem()->text(0).toStdString(), LoadLangString("IDS_PC_USER"));
    EXPECT_EQ(dialog.FreeList()->headerItem()->text(0).toStdString(), LoadLangString("IDS_PC_FREE_USER"));

    dialog.GroupBox()->setCurrentIndex(1);
    EXPECT_EQ(dialog.MemberList()->Users(), Ids({8, 20}));
    // News of another member keeps the chosen group in view.
    host.SetGroup(24, 0x300);
    dialog.RefreshGroups();
    EXPECT_EQ(dialog.SelectedGroup(), 0x300u);
    EXPECT_EQ(dialog.MemberList()->Users(), Ids({8, 20, 24}));
    EXPECT_EQ(dialog.FreeList()->Users(), Ids({12}));
    // Its end shows the first group again.
    for (WORD id : {8, 20, 24})
        host.SetGroup(id, 0);
    dialog.RefreshGroups();
    // Group 0x300 is empty after the loop, so one group remains and the first one is shown again.
    EXPECT_EQ(dialog.GroupBox()->count(), 1);
    EXPECT_EQ(dialog.MemberList()->Users(), Ids({4, 16}));
}

TEST_F(GroupDialogs, WithoutAGroupTheListsStayEmptyAndNothingCanBeDone)
{
    host.Add(4, "bob");
    host.Add(8, "carol");
    Prompts prompts;
    CDlgManagePCGroup dialog(host);
    dialog.Create();
    EXPECT_EQ(dialog.GroupBox()->count(), 0);
    EXPECT_EQ(dialog.MemberList()->topLevelItemCount(), 0);
    EXPECT_EQ(dialog.FreeList()->topLevelItemCount(), 0);
    for (CSkinButton* button : {dialog.AddButton(), dialog.TakeOutButton(), dialog.DismissButton()}) {
        EXPECT_FALSE(button->isEnabled());
        button->click();
    }
    // Calling OnDismiss directly reaches past the disabled button.
    dialog.OnDismiss();
    // Group id 0 is everybody outside the groups: nobody is told to leave it.
    EXPECT_TRUE(host.dismissed.empty());
    EXPECT_TRUE(host.leaves.empty());
    EXPECT_TRUE(prompts.shown.empty());
}

TEST_F(GroupDialogs, AddingKeepsAGroupAtEightMembers)
{
    struct Case {
        int inGroup, ticked;
        const char* refusal;
    };
    for (const Case& c : {Case{7, 1, nullptr}, Case{7, 2, "IDS_PC_USER_OVER_COUNT"}, Case{2, 6, nullptr},
                          Case{2, 0, "IDS_PC_NOT_SEL_JOIN_USER"}}) {
        SCOPED_TRACE(std::to_string(c.inGroup) + "+" + std::to_string(c.ticked));
        FakeGroupHost room;
        for (int i = 0; i < 12; ++i)
            room.Add(static_cast<WORD>(4 + 4 * i), "m" + std::to_string(i), i < c.inGroup ? 0x99 : 0);
        Prompts prompts;
        CDlgManagePCGroup dialog(room);
        dialog.Create();
        const std::vector<WORD> free = dialog.FreeList()->Users();
        for (int i = 0; i < c.ticked; ++i)
            dialog.FreeList()->SetChecked(free[static_cast<std::size_t>(i)], true);
        dialog.AddButton()->click();
        if (c.refusal) {
            // Going past eight members, or ticking nobody, gives one prompt and no joins.
            EXPECT_EQ(prompts.shown, std::vector<std::string>{c.refusal});
            EXPECT_TRUE(room.joins.empty());
        } else {
            EXPECT_TRUE(prompts.shown.empty());
            ASSERT_EQ(room.joins.size(), static_cast<std::size_t>(c.ticked));
            for (int i = 0; i < c.ticked; ++i)
                EXPECT_EQ(room.joins[static_cast<std::size_t>(i)],
                          std::make_pair(free[static_cast<std::size_t>(i)], DWORD{0x99}));
        }
    }
}

TEST_F(GroupDialogs, TakingOutAsksBeforeTheGroupWouldEnd)
{
    struct Case {
        int inGroup, ticked, answer;
        std::vector<std::string> asked;
        std::size_t leaves, dismissed;
    };
    const std::vector<Case> cases = {
        {3, 1, IDOK, {}, 1, 0},
        {4, 2, IDOK, {}, 2, 0},
        {2, 1, IDCANCEL, {"IDS_PC_EXIT_GROUP"}, 0, 0},
        {2, 1, IDOK, {"IDS_PC_EXIT_GROUP"}, 0, 1},
        {3, 3, IDOK, {"IDS_PC_EXIT_GROUP"}, 0, 1},
        {3, 0, IDOK, {"IDS_PC_NOT_SEL_EXIT_USER"}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.inGroup) + "-" + std::to_string(c.ticked) + " answer " +
                     std::to_string(c.answer));
        FakeGroupHost room;
        for (int i = 0; i < 5; ++i)
            room.Add(static_cast<WORD>(4 + 4 * i), "m" + std::to_string(i), i < c.inGroup ? 0x42 : 0);
        Prompts prompts(c.answer);
        CDlgManagePCGroup dialog(room);
        dialog.Create();
        for (int i = 0; i < c.ticked; ++i)
            dialog.MemberList()->SetChecked(static_cast<WORD>(4 + 4 * i), true);
        // When fewer than two members would remain, the dialog asks first. A yes then dismisses
        // the whole group instead of sending leaves, and a cancel does nothing.
        dialog.TakeOutButton()->click();
        EXPECT_EQ(prompts.shown, c.asked);
        EXPECT_EQ(room.leaves.size(), c.leaves);
        if (c.leaves > 0) {
            // The first leave belongs to id 4, the first ticked member.
            EXPECT_EQ(room.leaves.front(), 4);
        }
        EXPECT_EQ(room.dismissed, std::vector<DWORD>(c.dismissed, 0x42));
        EXPECT_TRUE(room.joins.empty());
    }
}

TEST_F(GroupDialogs, DismissAsksAndEndsTheChosenGroup)
{
    host.Add(4, "bob", 0x61);
    host.Add(8, "carol", 0x61);
    host.Add(12, "dave", 0x62);
    host.Add(16, "erin", 0x62);
    CDlgManagePCGroup dialog(host);
    dialog.Create();
    // Index 1 is group 0x62, whose first member was added after those of 0x61.
    dialog.GroupBox()->setCurrentIndex(1);
    {
        Prompts prompts(IDCANCEL);
        dialog.DismissButton()->click();
        EXPECT_EQ(prompts.shown, std::vector<std::string>{"IDS_PC_EXIT_CUR_GROUP"});
        EXPECT_TRUE(host.dismissed.empty());
    }
    Prompts prompts(IDOK);
    dialog.DismissButton()->click();
    EXPECT_EQ(host.dismissed, std::vector<DWORD>{0x62});
    // The changes are already sent: each way out only closes.
    dialog.OkButton()->click();
    EXPECT_EQ(dialog.result(), IDOK);
    EXPECT_EQ(host.dismissed.size(), 1u);
    EXPECT_TRUE(host.leaves.empty() && host.joins.empty());
}

namespace {

DWORD GroupSeen(QMainFrame& by, WORD userId)
{
    // Reads the group from the user's private data as the client `by` knows it. An unknown user
    // gives 0xFFFFFFFF, which differs from 0, no group.
    const ST_USER_INFO* user = by.FindUser(userId);
    return user ? CRoomMembers::GroupOf(user->bPrivateData) : 0xFFFFFFFF;
}

}  // namespace

TEST(PrivateGroupDialogs, TheChairCreatesAndManagesAGroupThatEveryClientSees)
{
    ClientDir dir;
    logintest::MessageCapture messages;
    Servers servers{{"alice", "secret1"}, {"bob", "secret2"}, {"carol", "secret3"}};
    std::unique_ptr<QMainFrame> chair, bob, carol;
    ASSERT_NO_FATAL_FAILURE(EnterChairAndTwoMembers(servers, chair, bob, carol));
    const WORD aliceId = chair->GetMyUserID(), bobId = bob->GetMyUserID(), carolId = carol->GetMyUserID();
    // Only the chair may use the commands.
    EXPECT_EQ(MenuItemState(*bob, ID_MENU_CREATE_PC), 0);
    EXPECT_EQ(MenuItemState(*bob, ID_MENU_MANAGE_PC), 0);
    QMainFrame* frames[] = {chair.get(), bob.get(), carol.get()};
    // Every client sees each member in the same group.
    auto everyoneSees = [&](std::map<WORD, DWORD> groups) {
        for (QMainFrame* frame : frames)
            for (const auto& [userId, group] : groups)
                if (GroupSeen(*frame, userId) != group)
                    return false;
        return true;
    };

    // Create: bob and carol ticked.
    bool created = false;
    // The handler runs when the dialog appears, inside ChooseMenuItem, which is why created can be
    // asserted right after that call.
    grouptest::WhenGroupDialogShown<CDlgCreatePCGroup>([&](CDlgCreatePCGroup* dialog) {
        EXPECT_EQ(dialog->List()->Users(), Ids({aliceId, bobId, carolId}));
        dialog->List()->SetChecked(bobId, true);
        dialog->List()->SetChecked(carolId, true);
        dialog->OkButton()->click();
        // OK hides the dialog only when the group was made.
        created = !dialog->isVisible();
    });
    ASSERT_TRUE(ChooseMenuItem(*chair, ID_MENU_CREATE_PC));
    ASSERT_TRUE(created);
    DWORD group = 0;
    // Polls until the server's news has reached all three clients.
    ASSERT_TRUE(WaitUntil([&] {
        group = GroupSeen(*chair, bobId);
        return group != 0 && everyoneSees({{bobId, group}, {carolId, group}, {aliceId, 0}});
    }));
    // The upper 16 bits of the group id hold the chair's user id.
    EXPECT_EQ(group >> 16, aliceId);
    EXPECT_TRUE(bob->IsInPrivateGroup() && carol->IsInPrivateGroup());
    // Every member list took the new groups into its rows, whose speech icons follow them.
    for (QMainFrame* frame : frames) {
        for (const auto& [userId, want] : std::map<WORD, DWORD>{{bobId, group}, {carolId, group}, {aliceId, 0}}) {
            const ST_USER_LIST_ITEM* row = frame->UserList()->FindUser(userId);
            ASSERT_NE(row, nullptr);
            // The rows' own private data must also carry the new group, not only the members'
            // records.
            EXPECT_EQ(CRoomMembers::GroupOf(row->abPrivateData), want) << frame->GetMyUserID() << " sees " << userId;
        }
    }

    // Manage: the group with bob and carol, alice free; alice added, bob taken out, then
    // the group dismissed; the open dialog follows each change.
    bool walked = false;
    grouptest::WhenGroupDialogShown<CDlgManagePCGroup>([&](CDlgManagePCGroup* dialog) {
        // The chair keeps a pointer to the open manage dialog, which is null again once the dialog
        // closes.
        EXPECT_EQ(chair->ManagePCGroupDialog(), dialog);
        EXPECT_EQ(dialog->GroupBox()->count(), 1);
        EXPECT_EQ(dialog->GroupBox()->currentText(), QStringLiteral("私聊组1"));
        EXPECT_EQ(dialog->SelectedGroup(), group);
        EXPECT_EQ(dialog->MemberList()->Users(), Ids({bobId, carolId}));
        EXPECT_EQ(dialog->FreeList()->Users(), Ids({aliceId}));

        dialog->FreeList()->SetChecked(aliceId, true);
        dialog->AddButton()->click();
        EXPECT_TRUE(WaitUntil([&] {
            return everyoneSees({{aliceId, group}, {bobId, group}, {carolId, group}}) &&
                   dialog->MemberList()->Users() == Ids({aliceId, bobId, carolId}) &&
                   dialog->FreeList()->topLevelItemCount() == 0;
        }));

        dialog->MemberList()->SetChecked(bobId, true);
        // Three members would leave two, so bob is taken out without a prompt.
        dialog->TakeOutButton()->click();
        EXPECT_TRUE(WaitUntil([&] {
            return everyoneSees({{aliceId, group}, {bobId, 0}, {carolId, group}}) && !bob->IsInPrivateGroup() &&
                   dialog->MemberList()->Users() == Ids({aliceId, carolId}) &&
                   dialog->FreeList()->Users() == Ids({bobId});
        }));

        // Cleared so that only the box shown by the dismissal is compared.
        messages.texts.clear();
        dialog->DismissButton()->click();
        EXPECT_EQ(messages.texts, std::vector<std::string>{LoadLangString("IDS_QUVELAN") + "|" +
                                                           LoadLangString("IDS_PC_EXIT_CUR_GROUP")});
        EXPECT_TRUE(WaitUntil([&] {
            return everyoneSees({{aliceId, 0}, {bobId, 0}, {carolId, 0}}) && dialog->GroupBox()->count() == 0;
        }));
        // Everything is already sent, so OK only closes the dialog.
        dialog->OkButton()->click();
        walked = true;
    });
    ASSERT_TRUE(ChooseMenuItem(*chair, ID_MENU_MANAGE_PC));
    EXPECT_TRUE(walked);
    EXPECT_EQ(chair->ManagePCGroupDialog(), nullptr);
    EXPECT_FALSE(bob->IsInPrivateGroup() || carol->IsInPrivateGroup() || chair->IsInPrivateGroup());
}
