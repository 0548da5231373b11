// Two clients in the demo room (chair mode, its chair password from the demo
// configuration) through the reference servers: alice takes the chair and runs the
// meeting from her member list as she would click it (gives bob the floor, makes him
// presenter, removes him), locks the room, and bob sees each step; without the chair
// the same rows give no menu or a grayed item that sends nothing.

#include <gtest/gtest.h>

#include <QMenu>
#include <algorithm>
#include <cstdlib>

#include "client/panels/CommandIds.h"
#include "client/panels/DlgControlPanel.h"
#include "client/panels/DlgUserList.h"
#include "client/panels/UserListBox.h"
#include "client/tests/CommandTestSupport.h"
#include "client/tests/MainTestEnv.h"
#include "client/tests/UserListSupport.h"
#include "common/LangText.h"
#include "media/sound/SoundBackends.h"

using namespace cmdtest;
using namespace maintest;
using namespace userlisttest;

namespace {

// The first room of the demo configuration, as scripts/run.sh serves it.
ConfServerRoom DemoRoom()
{
    const char* source = std::getenv("QV_SOURCE_DIR");
    ConfServerConfig demo;
    std::string error;
    const std::string path = std::string(source ? source : ".") + "/testing/servers/conference/demo/conference.ini";
    EXPECT_TRUE(ConfServerConfig::Load(path, demo, error)) << error;
    return demo.rooms.empty() ? ConfServerRoom{} : demo.rooms[0];
}

// The reference servers with the demo room's chair password and mode; the room keeps the
// tests' id and the clients' users.
class DemoServers {
public:
    explicit DemoServers(const ConfServerRoom& demo)
    {
        ST_AV_SERVER_OPTIONS options;
        options.bCheckPassword = true;
        options.dwPassword = kAVPassword;
        m_av.Start(options);
        ConfServerConfig config = logintest::MakeConfig({demo.name});
        config.rooms[0].password = demo.password;
        config.rooms[0].mode = demo.mode;
        config.av.port = m_av.Port();
        config.av.password = kAVPassword;
        config.screen.port = 1;
        config.media.port = 1;
        m_conf = std::make_unique<CConfServer>(config);
        m_conf->Start(0);
    }
    ~DemoServers()
    {
        m_conf->Stop();
        m_av.Stop();
    }
    WORD Port() const { return m_conf->Port(); }

private:
    CAVServer m_av;
    std::unique_ptr<CConfServer> m_conf;
};

// Asks for the chair as a user does: the management menu's item, the password typed into
// the apply-for-chair dialog, OK.
void ApplyForChair(QMainFrame& frame, const std::string& password)
{
    ChairAnswer answer;
    AnswerChairDialog(QString::fromStdString(password), &answer);
    ASSERT_TRUE(ChooseMenuItem(frame, ID_MENU_CHAIR));
    EXPECT_TRUE(answer.found && answer.masked && !answer.stayedOpen);
}

// Locks the room through the management menu.
void LockRoom(QMainFrame& frame)
{
    ASSERT_TRUE(ChooseMenuItem(frame, ID_LOCKCONF));
}

bool HasLine(QMainFrame& frame, const char* key)
{
    return History(frame).find(LoadLangString(key)) != std::string::npos;
}

int CountLines(TraceCapture& trace, const std::string& prefix)
{
    const std::vector<std::string> lines = trace.Lines();
    return static_cast<int>(
        std::count_if(lines.begin(), lines.end(), [&](const std::string& line) { return line.rfind(prefix, 0) == 0; }));
}

class ChairFlow : public ::testing::Test {
protected:
    // Members with a microphone: the silent sound system, chosen before the clients start.
    ChairFlow()
    {
        setenv("QV_SOUND", "null", 1);
        SetDefaultSoundBackend(nullptr);
    }
    ~ChairFlow() override
    {
        unsetenv("QV_SOUND");
        SetDefaultSoundBackend(nullptr);
    }

    ClientDir dir;
    logintest::MessageCapture messages;
    ConfServerRoom demo = DemoRoom();
    DemoServers servers{demo};
};

}  // namespace

TEST_F(ChairFlow, ChairRunsTheMeetingFromTheMemberList)
{
    ASSERT_EQ(demo.mode, 1);  // a chair-mode room: nobody acts on others without a right
    ASSERT_FALSE(demo.password.empty());
    std::unique_ptr<QMainFrame> alice = LoginFrame(servers.Port(), "alice", "secret1");
    ASSERT_NE(alice, nullptr);
    std::unique_ptr<QMainFrame> bob = LoginFrame(servers.Port(), "bob", "secret2");
    ASSERT_NE(bob, nullptr);
    const WORD aliceId = alice->GetMyUserID(), bobId = bob->GetMyUserID();
    CUserListBox& aliceList = *alice->UserList()->ListBox();
    CUserListBox& bobList = *bob->UserList()->ListBox();
    ASSERT_TRUE(WaitUntil([&] {
        const ST_USER_LIST_ITEM* seen = aliceList.FindUser(bobId);
        return seen && seen->bHasAudio != 0 && bobList.FindRow(aliceId) == 1;
    }));
    TraceCapture trace;

    // Without the chair: no menu on bob's row, and a click on him sends nothing.
    ASSERT_TRUE(RightClick(aliceList, bobId));
    EXPECT_EQ(aliceList.ShownMenu(), nullptr);
    ASSERT_TRUE(LeftClick(aliceList, bobId));
    EXPECT_EQ(CountLines(trace, "RecvVideo"), 0);
    // ... and the chair's items of the management menu are greyed.
    for (UINT id : {ID_LOCKCONF, ID_MENU_RECOED, ID_MENU_WORD_CHAT, ID_MENU_CREATE_PC})
        EXPECT_EQ(MenuItemState(*alice, id), 0) << id;

    ASSERT_NO_FATAL_FAILURE(ApplyForChair(*alice, demo.password));
    ASSERT_TRUE(WaitUntil([&] {
        const ST_USER_LIST_ITEM* seen = bob->UserList()->FindUser(aliceId);
        return seen && seen->bUserType == 0 && aliceList.OwnRow()->bUserType == 0;
    }));
    EXPECT_TRUE(HasLine(*bob, "IDS_USERTYPETURNCHAIR"));

    // The floor.
    ASSERT_TRUE(RightClick(aliceList, bobId));
    ASSERT_NE(aliceList.ShownMenu(), nullptr);
    EXPECT_EQ(Describe(aliceList.ShownMenu()).left(17), "32828 | 32771 327");
    ASSERT_TRUE(ClickItem(aliceList.ShownMenu(), 32771));
    ASSERT_TRUE(WaitUntil([&] {
        return bob->GetMySpeekStatus() == 2 && bob->ControlPanel()->SpeakStatus() == 2 &&
               aliceList.FindUser(bobId)->bSpeakStatus == 2;
    }));
    EXPECT_TRUE(HasLine(*bob, "IDS_GETSPEAK"));

    // The presenter.
    ASSERT_TRUE(RightClick(aliceList, bobId));
    ASSERT_TRUE(ClickItem(aliceList.ShownMenu(), 32773));
    ASSERT_TRUE(WaitUntil([&] {
        return bob->ControlPanel()->LeadingStatus() == 2 && bobList.OwnRow()->bLeadingStatus == 2 &&
               aliceList.FindUser(bobId)->bLeadingStatus == 2;
    }));
    EXPECT_TRUE(HasLine(*bob, "IDS_YOUGETPRE"));

    ASSERT_NO_FATAL_FAILURE(LockRoom(*alice));
    ASSERT_TRUE(WaitUntil([&] { return bob->GetConfLockState() == 1 && HasLine(*bob, "IDS_LOCKCONFER"); }));

    // The presenter without the chair: his menu offers the removal grayed, and it sends nothing.
    ASSERT_TRUE(RightClick(bobList, aliceId));
    ASSERT_NE(bobList.ShownMenu(), nullptr);
    EXPECT_TRUE(Describe(bobList.ShownMenu()).endsWith(QStringLiteral("32775-")));
    ASSERT_TRUE(ClickItem(bobList.ShownMenu(), 32775));
    EXPECT_TRUE(messages.texts.empty());
    EXPECT_EQ(CountLines(trace, "KickUser"), 0);

    // The removal: asked, sent with its reason, and bob's client ends.
    ASSERT_TRUE(RightClick(aliceList, bobId));
    ASSERT_TRUE(ClickItem(aliceList.ShownMenu(), 32775));
    // The question comes first; bob's own notice may already have followed it, as the
    // removal travels while the question's answer returns.
    ASSERT_FALSE(messages.texts.empty());
    EXPECT_EQ(messages.texts[0], LoadLangString("IDS_MES6") + "|" + LoadLangString("IDS_MES5"));
    ASSERT_TRUE(WaitUntil([&] { return bob->IsClosed(); }));
    EXPECT_TRUE(bob->IsKicked());
    const std::string reason = LoadLangString("IDS_MES7");
    ASSERT_EQ(messages.texts.size(), 2u) << ::testing::PrintToString(messages.texts);
    EXPECT_NE(messages.texts[1].find(reason), std::string::npos);
    ASSERT_TRUE(WaitUntil([&] { return aliceList.FindUser(bobId) == nullptr; }));
    EXPECT_EQ(aliceList.RowCount(), 1);
}
