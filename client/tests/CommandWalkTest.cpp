// Every command of the control panel's drop-down menus reaches its handler: the walk
// chooses each item as the user does and checks what it did (a request the other member
// sees, a window change, a dialog or question, a file written), and no item that a chair
// or an attendee finds enabled is left without a check. The layout chooser and the member
// list's removal take the same way.

#include <gtest/gtest.h>

#include <QAction>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <cstring>
#include <filesystem>
#include <sys/stat.h>
#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <tuple>

#include "client/app/DlgAbout.h"
#include "client/app/QuvelanApp.h"
#include "client/panels/ClientMessage.h"
#include "client/panels/ClientSettings.h"
#include "client/main/QuvlHk.h"
#include "client/panels/CommandIds.h"
#include "client/panels/DlgAppOption.h"
#include "client/panels/DlgControlPanel.h"
#include "client/panels/DlgCreatePCGroup.h"
#include "client/panels/DlgDevice.h"
#include "client/panels/DlgFileList.h"
#include "client/panels/DlgFileTransfer.h"
#include "client/panels/DlgRoomTransfer.h"
#include "client/panels/DocTreeCtrl.h"
#include "client/panels/DlgFullScreenBar.h"
#include "client/panels/DlgInfoBar.h"
#include "client/panels/DlgLayoutPopup.h"
#include "client/panels/DlgManagePCGroup.h"
#include "client/panels/DlgMarquee.h"
#include "client/panels/DlgMediaShare.h"
#include "client/panels/DlgRecordList.h"
#include "client/panels/MenuBar.h"
#include "client/panels/PCGroupList.h"
#include "client/panels/Qdlgbase.h"
#include "client/panels/MenuBarButton.h"
#include "client/panels/DlgUserList.h"
#include "client/panels/UserListBox.h"
#include "client/tests/UserListSupport.h"
#include "client/panels/UserListBox.h"
#include "client/tests/CommandTestSupport.h"
#include "client/tests/RecordingFile.h"
#include "client/tests/FakeFileTrsMgr.h"
#include "client/tests/GroupDialogSupport.h"
#include "client/tests/MainTestEnv.h"
#include "client/video/LayoutState.h"
#include "common/LangText.h"
#include "common/ui/SkinButton.h"
#include "common/ui/SkinEdit.h"
#include "common/ui/SkinInfo.h"
#include "common/ui/TabButton.h"
#include "platform/IniFile.h"
#include "platform/TextCodec.h"
#include "platform/tests/TempDir.h"
#include "whiteboard/IQuvlDataCtr.h"

using namespace maintest;
using namespace cmdtest;

namespace {

// The settings that add menu items, on for the walk.
class AllItems {
public:
    AllItems() : m_saved(g_clientSettings)
    {
        g_clientSettings.useFileSend = 1;
        g_clientSettings.useMediaShare = 1;
    }
    ~AllItems() { g_clientSettings = m_saved; }

private:
    CClientSettings m_saved;
};

// Every command id the menus offer a chair (after giving up the chair: an attendee) now,
// enabled ones only.
std::set<UINT> EnabledMenuIds(QMainFrame& frame)
{
    std::set<UINT> ids;
    std::function<void(QMenu*)> collect = [&](QMenu* menu) {
        for (QAction* action : menu->actions()) {
            if (action->menu())
                collect(action->menu());
            else if (!action->isSeparator() && action->isEnabled())
                ids.insert(action->data().toUInt());
        }
    };
    for (int index = 0; index < kPanelMenuCount; ++index) {
        std::unique_ptr<QMenu> menu(frame.ControlPanel()->CreateMenu(index));
        collect(menu.get());
    }
    return ids;
}

// Alice, the chair, and bob in a chair-mode room, the menus' optional items on.
class CommandWalk : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(EnterChairAndMember(servers, chair, member));
        chairId = chair->GetMyUserID();
        memberId = member->GetMyUserID();
        // The program hands its about box to the window it makes; these windows are made here.
        chair->SetAboutHandler([this] { app.OnAppAbout(); });
        // After the login, which reads the settings.
        settings.emplace();
        QDlgMain::SetFolderOpener([this](const std::string& folder) {
            opened.push_back(folder);
            return true;
        });
    }
    void TearDown() override { QDlgMain::SetFolderOpener({}); }

    // Chooses the item, then waits until done holds.
    void Choose(UINT id, const std::function<bool()>& done)
    {
        SCOPED_TRACE(id);
        ran.insert(id);
        ASSERT_TRUE(ChooseMenuItem(*chair, id)) << "grayed or missing";
        EXPECT_TRUE(WaitUntil(done, 5000));
    }

    ClientDir dir;
    logintest::MessageCapture messages;
    Servers servers{{{"alice", "secret1"}, {"bob", "secret2"}}, 1};
    std::unique_ptr<QMainFrame> chair, member;
    WORD chairId = 0, memberId = 0;
    std::optional<AllItems> settings;
    CQuvelanApp app;  // the about command is the application's
    std::vector<std::string> opened;
    std::set<UINT> ran;
};

}  // namespace

TEST_F(CommandWalk, EveryEnabledItemDoesWhatItSays)
{
    const std::set<UINT> chairItems = EnabledMenuIds(*chair);
    const std::set<UINT> attendeeItems = EnabledMenuIds(*member);

    // System menu.
    Choose(ID_MENU_OPTION, [&] { return chair->Device()->isVisible(); });
    chair->Device()->hide();
    // The options open modal with the current settings; OK saves the interval and the
    // video rotation takes it at once.
    WhenShown<CDlgAppOption>([&](CDlgAppOption* dialog) {
        EXPECT_TRUE(dialog->isModal());
        EXPECT_EQ(dialog->Box(CDlgAppOption::kRecordPathId)->text().toStdString(), g_clientSettings.recordPath);
        dialog->Box(CDlgAppOption::kIntervalId)->setText(QStringLiteral("9"));
        dialog->Button(IDOK)->click();
    });
    Choose(ID_MENU_RP, [&] {
        return g_clientSettings.cycleInterval == 9 && chair->VideoCycle().Interval() == 9000 &&
               qv::IniFile::GetInt("appinfo", "cycleinterval", 0, g_strProgramIni) == 9;
    });
    Choose(ID_MENU_ENG, [&] {
        return qv::IniFile::GetString("Language", "Language", "", g_strConfigIni) == "English" &&
               chair->TabButton(QDlgMain::kUserListTab)->text().toStdString() == LoadLangString("IDS_USERLIST") &&
               chair->ControlPanel()->MenuBar()->Item(0)->text() == QStringLiteral("System");
    });
    Choose(ID_MENU_SCH, [&] {
        return qv::IniFile::GetString("Language", "Language", "", g_strConfigIni) == "Simplified Chinese" &&
               chair->TabButton(QDlgMain::kUserListTab)->text().toStdString() == LoadLangString("IDS_USERLIST") &&
               chair->ControlPanel()->MenuBar()->Item(0)->text() == QStringLiteral("系统");
    });
    Choose(ID_MENU_ABOUT, [&] { return app.AboutBox() && app.AboutBox()->isVisible(); });
    // Exit asks first; Cancel keeps the window. (Other notices, such as a sound device
    // that would not start, are answered OK.)
    std::vector<std::string> questions;
    SetClientMessagePresenter([&](const std::string& title, const std::string& text, int) {
        if (title != LoadLangString("IDS_EXITTITLE"))
            return IDOK;
        questions.push_back(text);
        return IDCANCEL;
    });
    Choose(ID_MENU_EXIT, [&] { return questions.size() == 1; });
    EXPECT_EQ(questions.at(0), LoadLangString("IDS_EXIT"));
    EXPECT_FALSE(chair->IsClosed());
    SetClientMessagePresenter([&](const std::string& title, const std::string& text, int) {
        messages.texts.push_back(title + "|" + text);
        return IDOK;
    });

    // Requests menu (a chair speaks without asking).
    chair->ControlPanel()->EnableSpeak(TRUE);
    // Each waits until the chair's own window knows too: its menu offers the way back by it.
    Choose(ID_MENU_SPEAKER,
           [&] { return member->FindUser(chairId)->bSpeekStatus != 0 && chair->GetMySpeekStatus() != 0; });
    Choose(ID_MENU_UNSPEAKER,
           [&] { return member->FindUser(chairId)->bSpeekStatus == 0 && chair->GetMySpeekStatus() == 0; });
    Choose(ID_MENU_OPENRD, [&] { return opened.size() == 1; });
    Choose(ID_MENU_OPENFLIEDIR, [&] { return opened.size() == 2; });
    EXPECT_EQ(opened, (std::vector<std::string>{g_clientSettings.recordPath, g_clientSettings.receivePath}));
    // The recording list opens modal on the recording folder's recordings.
    qv::test::WriteFile(g_clientSettings.recordPath + "/walk.qrf", "QRF");
    bool listed = false;
    WhenShown<CDlgRecordList>([&](CDlgRecordList* dialog) {
        EXPECT_TRUE(dialog->isModal());
        EXPECT_EQ(dialog->List()->count(), 1);
        listed = true;
        dialog->CancelButton()->click();
    });
    Choose(ID_MENU_OPENXP, [&] { return listed; });
    Choose(ID_MENU_FILESEND, [&] { return chair->FileTransfer()->isVisible(); });
    chair->FileTransfer()->hide();
    // The room-transfer list has no menu item: its command shows it centred on the window.
    CDlgRoomTransfer* rooms = chair->findChild<CDlgRoomTransfer*>();
    ASSERT_NE(rooms, nullptr);
    chair->OnCommand(CDlgRoomTransfer::kShowCommand, 0);
    EXPECT_TRUE(rooms->isVisible());
    EXPECT_LE((rooms->frameGeometry().center() - chair->frameGeometry().center()).manhattanLength(), 2);
    rooms->hide();

    // Operations menu.
    Choose(ID_MENU_PRE, [&] { return member->FindUser(chairId)->bLeadingStatus == 2; });
    ASSERT_TRUE(WaitUntil([&] { return chair->GetMyLeadingStatus() == 2; }));
    Choose(ID_MENU_STARTSCREEN, [&] { return chair->MainDisplay() == kShowScreenShare; });
    CDlgMediaShare::SetFileChooser([](QWidget*) { return std::string(); });
    Choose(ID_MENU_STARTMEDIA, [&] { return true; });
    CDlgMediaShare::SetFileChooser({});
    EXPECT_EQ(chair->MediaShareController().MediaShareState(), 0);  // no media file chosen: nothing is shared
    for (int i = 0; i < 2; ++i) {
        const bool before = chair->IsClearAbsent();
        Choose(before ? ID_MENU_AUTOVIDEOSYN : ID_MENU_HANDLEVIDEOSYN,
               [&] { return chair->IsClearAbsent() != before; });
    }
    chair->AwardSpeek(memberId, 2);
    ASSERT_TRUE(WaitUntil([&] { return chair->FindUser(memberId)->bSpeekStatus == 2; }));
    Choose(ID_MENU_SILENCE, [&] { return chair->FindUser(memberId)->bSpeekStatus == 0; });

    // Layout menu (the presenter's).
    for (UINT id = ID_MENU_LAYOUT_FIRST; id <= ID_MENU_2V; ++id)
        Choose(id, [&] { return chair->LayoutId() == LayoutOfCommand(id); });
    for (int i = 0; i < 2; ++i) {
        const bool hidden = chair->IsChatHidden();
        Choose(ID_MENU_CHATS, [&] {
            return chair->IsChatHidden() != hidden &&
                   (chair->ControlPanel()->IsChatHidden() != FALSE) == chair->IsChatHidden();
        });
    }
    Choose(ID_MENU_FULLSC, [&] { return QDlgMain::IsFullScreenLayout() && chair->FullScreenBar()->isVisible(); });
    Choose(ID_MENU_FULLSC, [&] { return !QDlgMain::IsFullScreenLayout() && !chair->FullScreenBar()->isVisible(); });
    Choose(ID_MENU_UNPRE, [&] { return member->FindUser(chairId)->bLeadingStatus == 0; });

    // Management menu: each pair both ways, whichever the room starts with.
    // Each waits until the chair's own window knows too: its menu offers the way back by it.
    Choose(ID_LOCKCONF, [&] { return member->GetConfLockState() == 1 && chair->GetConfLockState() == 1; });
    Choose(ID_UNLOCKCONF, [&] { return member->GetConfLockState() == 0 && chair->GetConfLockState() == 0; });
    using FlagOf = std::function<BOOL(QMainFrame&)>;
    for (auto [on, off, flagOf] :
         {std::tuple{ID_MENU_RECOED, ID_MENU_FORBID_RECORD, FlagOf([](QMainFrame& f) { return f.IsRecordFlagSet(); })},
          std::tuple{ID_MENU_WORD_CHAT, ID_MENU_FORBID_WORD_CHAT,
                     FlagOf([](QMainFrame& f) { return f.IsChatFlagSet(); })}}) {
        // Set for the member and in the chair's own window, whose menu offers the way back by it.
        auto flag = [&, flagOf = flagOf] { return flagOf(*member); };
        auto both = [&, flagOf = flagOf](bool set) {
            return (flagOf(*member) != FALSE) == set && (flagOf(*chair) != FALSE) == set;
        };
        for (int i = 0; i < 2; ++i) {
            if (flag())
                Choose(off, [&] { return both(false); });
            else
                Choose(on, [&] { return both(true); });
        }
    }
    // The scrolling notice goes to the room's data and every information bar; the dialog
    // opens with the notice sent last, and Clear ends it everywhere.
    const std::string notice = "欢迎参加项目周会";
    auto sentNotice = [&] {
        const std::vector<BYTE> data = servers.Conf().RoomPrivateData(kRoomId);
        if (data.size() < 14)
            return std::string("?");
        return std::string(reinterpret_cast<const char*>(data.data()) + 14,
                           std::min<std::size_t>(data[13], data.size() - 14));
    };
    WhenShown<CDlgMarquee>([&](CDlgMarquee* dialog) {
        EXPECT_TRUE(dialog->Edit()->toPlainText().isEmpty());
        dialog->Edit()->setPlainText(QString::fromStdString(notice));
        dialog->SendButton()->click();
    });
    Choose(ID_MENU_HORSELAMP, [&] { return sentNotice() == qv::Utf8ToGbk(notice); });
    EXPECT_EQ(chair->InfoBar()->MarqueeText(), notice);
    EXPECT_TRUE(WaitUntil([&] { return member->InfoBar()->MarqueeText() == notice; }));
    WhenShown<CDlgMarquee>([&](CDlgMarquee* dialog) {
        EXPECT_EQ(dialog->Edit()->toPlainText().toStdString(), notice);
        dialog->ClearButton()->click();
    });
    Choose(ID_MENU_HORSELAMP, [&] { return sentNotice().empty(); });
    EXPECT_TRUE(WaitUntil([&] { return member->InfoBar()->MarqueeText().empty(); }));
    EXPECT_TRUE(chair->InfoBar()->MarqueeText().empty());

    // The private chat group dialogs open modal: the two members become a group, which the
    // manage dialog then dismisses.
    grouptest::WhenGroupDialogShown<CDlgCreatePCGroup>([&](CDlgCreatePCGroup* dialog) {
        dialog->List()->SetChecked(chairId, true);
        dialog->List()->SetChecked(memberId, true);
        dialog->OkButton()->click();
    });
    // The chair's table learns of bob's new group by its own message, after his own joining.
    Choose(ID_MENU_CREATE_PC, [&] {
        return member->IsInPrivateGroup() && chair->IsInPrivateGroup() &&
               chair->Room().Groups().CountOwnGroupMembers() == 2;
    });
    bool managed = false;
    grouptest::WhenGroupDialogShown<CDlgManagePCGroup>([&](CDlgManagePCGroup* dialog) {
        EXPECT_EQ(chair->ManagePCGroupDialog(), dialog);
        EXPECT_EQ(dialog->MemberList()->topLevelItemCount(), 2);
        dialog->DismissButton()->click();
        EXPECT_TRUE(WaitUntil([&] { return !member->IsInPrivateGroup() && !chair->IsInPrivateGroup(); }, 5000));
        dialog->OkButton()->click();
        managed = true;
    });
    Choose(ID_MENU_MANAGE_PC, [&] { return managed && chair->ManagePCGroupDialog() == nullptr; });

    const bool paused = chair->IsLayoutFollowPaused() != 0;
    Choose(ID_MENU_NOTSYNC, [&] { return (chair->IsLayoutFollowPaused() != 0) != paused; });
    // Upload: the open-file dialog, then the chosen document goes to the shared folder.
    {
        CDlgFileList* files = chair->findChild<CDlgFileList*>();
        ASSERT_NE(files, nullptr);
        IFileTrsMgr* real = files->Tree()->FileTrsMgr();
        FakeFileTrsMgr service;
        files->SetFileTrsMgr(&service);
        std::vector<QString> titles;
        CDocTreeCtrl::SetFileChooser([&](QWidget*, const QString& title, const QString&) {
            titles.push_back(title);
            return std::string("/home/alice/plan.pdf");
        });
        Choose(ID_MENU_UPLOAD, [&] { return !service.calls.empty(); });
        CDocTreeCtrl::SetFileChooser({});
        files->SetFileTrsMgr(real);
        EXPECT_EQ(titles, std::vector<QString>{"Open File..."});
        EXPECT_EQ(service.calls, std::vector<std::string>{"upload 0 /home/alice/plan.pdf 0 0"});
    }
    // Recording: a file in the record folder while it runs, complete when it stops.
    Choose(ID_MENU_RECORD, [&] { return chair->RecordController().IsRecordingConference(); });
    Choose(ID_MENU_UNRECORD, [&] { return !chair->RecordController().IsRecordingConference(); });
    {
        std::vector<std::string> files = rectest::RecordingsIn(g_clientSettings.recordPath);
        std::erase(files, g_clientSettings.recordPath + "/walk.qrf");
        ASSERT_EQ(files.size(), 1u);
        EXPECT_EQ(rectest::ReadRecording(files[0]).streams.size(), 6u);
    }
    // The chair's own menu follows her own row, which the server's answer may update after
    // bob's.
    Choose(ID_MENU_UNCHAIR,
           [&] { return member->FindUser(chairId)->bUserType == 1 && MenuItemState(*chair, ID_MENU_CHAIR) == 1; });
    ChairAnswer answer;
    AnswerChairDialog(QString::fromLatin1(kChairPassword), &answer);
    Choose(ID_MENU_CHAIR, [&] { return member->FindUser(chairId)->bUserType == 0; });

    // No item that was enabled for the chair or the attendee went unchecked.
    for (const std::set<UINT>* items : {&chairItems, &attendeeItems})
        for (UINT id : *items)
            EXPECT_TRUE(ran.count(id) == 1 || id == ID_MENU_UNRECORD || id == ID_MENU_STOPSCREEN ||
                        id == ID_MENU_STOPMEDIA)
                << "menu item " << id << " was not walked";
}

TEST_F(CommandWalk, StopItemsEndWhatTheStartItemsBegan)
{
    // Sharing the screen needs the screen server; the window change and the stop's return
    // to the whiteboard are this window's.
    Choose(ID_MENU_PRE, [&] { return chair->GetMyLeadingStatus() == 2; });
    chair->OnCommand(ID_MENU_STOPSCREEN, 0);
    EXPECT_EQ(chair->MainDisplay(), kShowWhiteboard);
    chair->OnCommand(ID_MENU_MAINVIDEO, 0);
    chair->OnCommand(ID_MENU_STOPMEDIA, 0);
    EXPECT_EQ(chair->MainDisplay(), kShowWhiteboard);
    // The recording's size limit stops the recording and starts it again in a new file.
    ASSERT_EQ(chair->RecordController().StartRecordConf(), 1);
    chair->RecordController().PostSizeLimit();
    EXPECT_TRUE(WaitUntil([&] { return rectest::RecordingsIn(g_clientSettings.recordPath).size() == 2; }));
    EXPECT_TRUE(chair->RecordController().IsRecordingConference());
}

TEST_F(CommandWalk, TheLayoutChooserAndTheVideoWindowsSendTheirCommandsHere)
{
    ASSERT_TRUE(WaitUntil([&] { return chair->LayoutPopup() != nullptr; }));
    Choose(ID_MENU_PRE, [&] { return chair->HasManageRight() != FALSE; });
    chair->ControlPanel()->Button(CDlgControlPanel::kWindowLayout)->click();
    ASSERT_TRUE(chair->LayoutPopup()->isVisible());
    chair->LayoutPopup()->Button(32909)->click();
    EXPECT_TRUE(WaitUntil([&] { return chair->LayoutId() == LayoutOfCommand(32909); }));
    chair->ControlPanel()->Button(CDlgControlPanel::kMainDisplay)->click();
    ASSERT_TRUE(chair->LayoutPopup()->isVisible());
    chair->LayoutPopup()->Button(ID_MENU_MAINDOC)->click();
    EXPECT_TRUE(WaitUntil([&] { return chair->MainDisplay() == kShowWhiteboard; }));
    // A video window's menu command it leaves to the main window.
    chair->VideoWindow(0)->OnCommand(ID_MENU_MAINVIDEO);
    EXPECT_EQ(chair->MainDisplay(), kShowVideo);
    chair->VideoWindow(0)->OnCommand(ID_MENU_CHATS);
    EXPECT_TRUE(chair->IsChatHidden());
}

TEST_F(CommandWalk, SideTabsAndSkins)
{
    chair->OnCommand(ID_TAB_FILELIST, 0);
    EXPECT_EQ(chair->CurrentTab(), 2);
    chair->OnCommand(ID_TAB_USERLIST, 0);
    EXPECT_EQ(chair->CurrentTab(), 1);

    // A new skin is stored and in use at once; choosing it again writes nothing.
    chair->OnCommand(ID_MENU_SKIN_FIRST, 0);
    EXPECT_EQ(qv::IniFile::GetInt("Skins", "Skin", 0, g_strConfigIni), 1);
    EXPECT_EQ(g_SkinInfo.nSkinIndex, 1);
    qv::IniFile::WriteInt("Skins", "Skin", 7, g_strConfigIni);
    chair->OnCommand(ID_MENU_SKIN_FIRST, 0);
    EXPECT_EQ(qv::IniFile::GetInt("Skins", "Skin", 0, g_strConfigIni), 7);
    qv::IniFile::WriteInt("Skins", "Skin", 0, g_strConfigIni);
    LoadSkin();

    // The language already in use, or one without a file, changes nothing.
    qv::IniFile::WriteString("Language", "Language", "marker", g_strConfigIni);
    chair->OnCommand(ID_MENU_SCH, 0);
    chair->OnCommand(ID_MENU_TCH, 0);
    EXPECT_EQ(qv::IniFile::GetString("Language", "Language", "", g_strConfigIni), "marker");
}

TEST_F(CommandWalk, RemovingTheClickedMemberAsksWithTheNameThenRemovesForFiveMinutes)
{
    CUserListBox* list = chair->UserList()->ListBox();
    // Cancel keeps the member.
    int asked = 0;
    SetClientMessagePresenter([&](const std::string& title, const std::string& text, int) {
        if (title != LoadLangString("IDS_MES6"))
            return IDOK;  // bob's notice that he was removed
        ++asked;
        EXPECT_EQ(text, FormatLang(LoadLangString("IDS_MES15"), {"bob"}));
        return asked == 1 ? IDCANCEL : IDOK;
    });
    chair->OnCommand(ID_MENU_KICK, 0);  // nobody clicked yet: no question
    EXPECT_EQ(asked, 0);
    ASSERT_TRUE(userlisttest::LeftClick(*list, memberId));
    ASSERT_EQ(list->ClickedUser(), memberId);
    chair->OnCommand(ID_MENU_KICK, 0);
    EXPECT_EQ(asked, 1);
    chair->OnCommand(ID_MENU_KICK, 0);
    EXPECT_EQ(asked, 2);
    ASSERT_TRUE(WaitUntil([&] { return member->IsKicked(); }));
    std::vector<std::string> kicks;
    for (int connection = 0; connection < servers.Conf().ConnectionCount(); ++connection)
        for (const std::string& message : ReceivedOfCommand(servers.Conf(), connection, REQUEST_KICK_USER))
            kicks.push_back(message);
    ASSERT_EQ(kicks.size(), 1u);
    ST_REQUEST_KICK_USER kick{};
    std::memcpy(&kick, kicks[0].data(), sizeof(kick));
    EXPECT_EQ(kick.wUserID, memberId);
    EXPECT_EQ(kick.wLeftTime, 5);
    SetClientMessagePresenter({});
}

TEST_F(CommandWalk, WhiteboardFullScreenTakesTheSingleLayoutAndEveryWayOutGivesTheOldOneBack)
{
    chair->SetLayout(2);
    auto askWhiteboard = [&] {
        PostWindowMessage(chair.get(), WM_WB_FULLSCREEN, 0, 0);
        WaitUntil([] { return false; }, 20);
    };
    auto inWhiteboardFullScreen = [&] {
        return chair->LayoutId() == 0 && QDlgMain::IsFullScreenLayout() && chair->IsWhiteboardFullScreen() &&
               chair->FullScreenBar()->isVisible();
    };
    auto backInLayout2 = [&] {
        return chair->LayoutId() == 2 && !QDlgMain::IsFullScreenLayout() && !chair->IsWhiteboardFullScreen() &&
               !chair->FullScreenBar()->isVisible();
    };
    // The whiteboard asks twice.
    askWhiteboard();
    EXPECT_TRUE(inWhiteboardFullScreen());
    askWhiteboard();
    EXPECT_TRUE(backInLayout2());
    // The bar's restore button.
    askWhiteboard();
    ASSERT_TRUE(inWhiteboardFullScreen());
    chair->FullScreenBar()->OnCommand(CDlgFullScreenBar::kRestoreId);
    EXPECT_TRUE(backInLayout2());
    // Escape.
    askWhiteboard();
    ASSERT_TRUE(inWhiteboardFullScreen());
    chair->OnKeyHook(WM_KEYDOWN_HOOK, VK_ESCAPE);
    EXPECT_TRUE(backInLayout2());
    // Asking in the single layout while the full-screen layout is on turns it off.
    chair->OnCommand(ID_MENU_LAYOUT_FIRST, 0);
    chair->OnCommand(ID_MENU_FULLSC, 0);
    ASSERT_TRUE(QDlgMain::IsFullScreenLayout());
    askWhiteboard();
    EXPECT_FALSE(QDlgMain::IsFullScreenLayout());
    EXPECT_EQ(chair->LayoutId(), 0);
}

TEST(FolderCommand, TheFolderIsOneArgumentOfXdgOpenThatNoShellReads)
{
    // A stand-in xdg-open first on the path writes down the arguments it was given.
    qv::test::TempDir dir;
    const std::string log = dir / "arguments";
    qv::test::WriteFile(dir / "xdg-open", "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > \"" + log + ".part\"\nmv \"" +
                                              log + ".part\" \"" + log + "\"\n");
    ASSERT_EQ(chmod((dir / "xdg-open").c_str(), 0700), 0);
    const QByteArray savedPath = qgetenv("PATH");
    qputenv("PATH", QByteArray::fromStdString(dir.Path()) + ':' + savedPath);
    const std::string folder = dir / "rec $(touch injected); `touch injected` & 'x'";
    EXPECT_TRUE(QDlgMain::OpenFolder(folder));
    EXPECT_TRUE(WaitUntil([&] { return std::filesystem::exists(log); }, 10000));
    qputenv("PATH", savedPath);
    EXPECT_EQ(qv::test::ReadFile(log), "1\n" + folder + "\n");
    EXPECT_FALSE(std::filesystem::exists(dir / "injected"));
    EXPECT_FALSE(std::filesystem::exists("injected"));
    // An empty setting opens nothing.
    EXPECT_FALSE(QDlgMain::OpenFolder(""));
}
