// The control panel: the geometry of its buttons and menu bar at several window widths,
// the captions and check states for the speech and presenter statuses (and the swap to the
// leave button in a private chat group), the layout buttons' rule, what each button does,
// maximise/restore from start-up, dragging, and the drop-down menus sending their ids.

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QScreen>
#include <QTimer>
#include <map>

#include "client/panels/ClientMessage.h"
#include "client/panels/CommandIds.h"
#include "client/panels/DlgControlPanel.h"
#include "client/panels/ICommandTarget.h"
#include "client/panels/IControlPanelHost.h"
#include "client/panels/MenuBar.h"
#include "client/panels/MenuBarButton.h"
#include "client/tests/LoginTestEnv.h"
#include "client/tests/RoomTestSupport.h"
#include "client/tests/TextFit.h"
#include "common/LangText.h"
#include "common/ui/SkinButton.h"
#include "common/ui/SkinInfo.h"
#include "common/ui/WindowMessageEvent.h"

using namespace logintest;
using ::testing::Return;

namespace {

// Records each OnCommand call as an (id, code) pair in the order it arrives, so tests can compare
// the whole list.
struct FakeTarget : ICommandTarget {
    void OnCommand(UINT id, UINT code) override { commands.emplace_back(id, code); }
    std::vector<std::pair<UINT, UINT>> commands;
};

// Stands in for the main frame. It serves menu state from `state`, answers the private-group
// questions from its fields and counts every action call.
struct FakeHost : IControlPanelHost {
    // Copies the whole state when asked, so tests set m_host.state before a menu is opened.
    void GetPanelMenuState(PanelMenuInput* in) override { *in = state; }
    bool IsOwnInPrivateGroup() override { return inGroup; }
    int OwnGroupMemberCount() override { return groupMembers; }
    void LeaveOwnPrivateGroup() override { ++leaves; }
    void UploadDocument() override { ++uploads; }
    void ShowLayoutPopupPage(int page, int seconds) override { pages.emplace_back(page, seconds); }
    void ToggleChatArea() override { ++chatToggles; }
    void ToggleSizingFrame() override { ++frameToggles; }
    // `which` indexes startSize without a bounds check; only 0 and 1 are used.
    bool StartSizeFlag(int which) const override { return startSize[which]; }
    // MaximiseRestoreFromStartUp shows that the first maximise click clears flag 0 and the second
    // clears flag 1.
    void ClearStartSizeFlag(int which) override { startSize[which] = false; }

    PanelMenuInput state;
    bool inGroup = false;
    int groupMembers = 0;
    int leaves = 0, uploads = 0, chatToggles = 0, frameToggles = 0;
    // (page, seconds) pairs, in call order.
    std::vector<std::pair<int, int>> pages;
    // Both flags start set, as at start-up.
    bool startSize[2] = {true, true};
};

class ControlPanelTest : public ::testing::Test {
protected:
    // `language` picks the program directory's language; `width` sizes the main window only.
    explicit ControlPanelTest(const char* language = "English", int width = 1000) : m_dir(language)
    {
        // The main window is placed off the screen corner so that the drag and centring checks can
        // see it move.
        m_main.setGeometry(40, 30, width, 700);
        m_panel = new CDlgControlPanel(&m_main);
        m_panel->SetHost(&m_host);
        m_panel->SetCommandTarget(&m_target);
        m_panel->SetConfCommand(&m_command);
        // The panel starts 1000 wide whatever `width` is; tests that need another width call
        // Resize.
        m_panel->setGeometry(0, 0, 1000, m_panel->PanelHeight());
        m_main.show();
        // Lets show and layout events run before the tests grab pixels or ask for visibility.
        QCoreApplication::processEvents();
    }
    ~ControlPanelTest() override
    {
        // Closes popups one at a time until none is active, so a menu left open by a failing check
        // does not carry over into the next test.
        for (QWidget* popup = QApplication::activePopupWidget(); popup; popup = QApplication::activePopupWidget())
            popup->close();
    }
    CSkinButton* Button(int id) const { return m_panel->Button(id); }
    // Keeps the panel height and changes only the width, which drives the button layout.
    void Resize(int width) { m_panel->resize(width, m_panel->PanelHeight()); }

    // Declared first, so the language directory exists before the panel is built in the
    // constructor body.
    ProgramDir m_dir;
    QWidget m_main;
    FakeHost m_host;
    FakeTarget m_target;
    ::testing::NiceMock<roomtest::MockCommand> m_command;
    // Created with m_main as parent, so Qt deletes it together with m_main.
    CDlgControlPanel* m_panel;
};

// ------------------------------------------------------------------------- geometry

struct GeometryCase {
    int width;
    // 92 at 800 and 106 from 1000 upward.
    int buttonWidth;
    // 0 below 1280 and 10 from there up.
    int gap;
    int firstX;
};

TEST_F(ControlPanelTest, LargeButtonsWindowButtonsAndMenuBarAtEachWidth)
{
    // The panel is exactly as tall as background bitmap 221.
    EXPECT_EQ(m_panel->PanelHeight(), LoadSkinBitmap(221).height());
    // The first x is the centred start of the row, but never less than 150. The numbers fit seven
    // buttons: at 1280, 7*106 + 6*10 = 802 and (1280 - 802) / 2 = 239.
    const GeometryCase cases[] = {
        {800, 92, 0, 150},    // (800 - 644) / 2 = 78, raised to 150
        {1000, 106, 0, 150},  // 129, raised to 150
        {1280, 106, 10, 239},
        {1600, 106, 10, 399},
    };
    for (const GeometryCase& c : cases) {
        Resize(c.width);
        EXPECT_EQ(m_panel->ButtonGap(), c.gap) << c.width;
        int x = c.firstX;
        for (int id : CDlgControlPanel::kLargeOrder) {
            // Every large button sits at y 31 and is 46 high; the next one starts buttonWidth +
            // gap further right.
            EXPECT_EQ(Button(id)->geometry(), QRect(x, 31, c.buttonWidth, 46)) << c.width << " button " << id;
            x += c.buttonWidth + c.gap;
        }
        // The leave button takes the speak button's exact rectangle, since the two swap places.
        EXPECT_EQ(Button(CDlgControlPanel::kLeaveGroup)->geometry(), Button(CDlgControlPanel::kSpeak)->geometry());
        // Window buttons right to left, 2 px apart, the first 2 px from the edge.
        const QRect close = Button(CDlgControlPanel::kClose)->geometry();
        const QRect maximise = Button(CDlgControlPanel::kMaximise)->geometry();
        const QRect minimise = Button(CDlgControlPanel::kMinimise)->geometry();
        // QRect::right() is left + width - 1, so a 2 px margin means right = width - 1 - 2. At
        // 1000 that is 997.
        EXPECT_EQ(close.right(), c.width - 3);
        EXPECT_EQ(close.y(), 2);
        // right = other.left() - 3 leaves two free columns between neighbouring buttons.
        EXPECT_EQ(maximise.right(), close.left() - 3);
        EXPECT_EQ(minimise.right(), maximise.left() - 3);
        EXPECT_EQ(maximise.y(), 2);
        // The window buttons take their size from bitmap 214.
        EXPECT_EQ(close.size(), LoadSkinBitmap(214).size());
        // The menu bar is 310 by 26 at the top, with its left edge at width - 422. At 1000 it
        // spans x 578 to 887, leaving the rest for the window buttons.
        EXPECT_EQ(m_panel->MenuBar()->geometry(), QRect(c.width - 310 - 112, 0, 310, 26)) << c.width;
    }
}

TEST_F(ControlPanelTest, BackgroundLogoAndRightPicture)
{
    Resize(1000);
    // Grabs what the panel actually paints.
    const QImage shot = m_panel->grab().toImage();
    const QImage logo = LoadSkinBitmap(203), right = LoadSkinBitmap(223), back = LoadSkinBitmap(221);
    // A pixel of the tile in a free spot, the logo's, and the right picture's at the window's edge.
    EXPECT_EQ(shot.pixel(100, 79), back.pixel(100 % back.width(), 79));
    // The logo is drawn unscaled at the origin. It is converted to RGB32 so its pixel is read as
    // the opaque RGB32 value that the grab is compared in.
    EXPECT_EQ(shot.pixel(12, 15), logo.convertToFormat(QImage::Format_RGB32).pixel(12, 15));
    // The right picture is pinned to the right edge: panel column 999 shows the picture's last
    // column.
    EXPECT_EQ(shot.pixel(999, 60), right.convertToFormat(QImage::Format_RGB32).pixel(right.width() - 1, 60));
}

// ------------------------------------------------------------------------- captions

struct CaptionCase {
    // 0, 1 or 2, applied to the speech and the presenter status alike.
    BYTE status;
    const char* speak;
    const char* present;
    bool checked;  // from an unchecked start; status 1 keeps the check
};

TEST_F(ControlPanelTest, SpeechAndPresenterCaptionsAndChecks)
{
    // Order matters. Status 1 keeps whatever check it finds, so after 2 it stays checked and after
    // 0 it stays unchecked.
    const CaptionCase cases[] = {
        {2, "End speech", "Step down", true},
        {1, "Withdraw", "Withdraw", true},
        {0, "Speak", "Present", false},
        {1, "Withdraw", "Withdraw", false},
    };
    for (const CaptionCase& c : cases) {
        m_panel->SetSpeakState(c.status);
        m_panel->SetLeadingState(c.status);
        EXPECT_EQ(Button(CDlgControlPanel::kSpeak)->text().toStdString(), c.speak) << int(c.status);
        EXPECT_EQ(Button(CDlgControlPanel::kPresent)->text().toStdString(), c.present) << int(c.status);
        // Both buttons get the same check because both statuses were set to the same value.
        EXPECT_EQ(Button(CDlgControlPanel::kSpeak)->GetCheck(), c.checked) << int(c.status);
        EXPECT_EQ(Button(CDlgControlPanel::kPresent)->GetCheck(), c.checked) << int(c.status);
        EXPECT_EQ(m_panel->SpeakStatus(), c.status);
        EXPECT_EQ(m_panel->LeadingStatus(), c.status);
    }
    // The chat button.
    m_panel->SetChatHidden(TRUE);
    // Hidden chat shows "Show chat" unchecked, so the check means the chat is visible.
    EXPECT_EQ(Button(CDlgControlPanel::kHideChat)->text(), "Show chat");
    EXPECT_FALSE(Button(CDlgControlPanel::kHideChat)->GetCheck());
    m_panel->SetChatHidden(FALSE);
    EXPECT_EQ(Button(CDlgControlPanel::kHideChat)->text(), "Hide chat");
    EXPECT_TRUE(Button(CDlgControlPanel::kHideChat)->GetCheck());

    // Another language keeps the statuses.
    m_panel->SetSpeakState(2);
    // Switching the language file alone changes nothing on screen; UpdateLanguage reloads the
    // captions. Speech is 2, leading is still 1 from the loop, and the chat is shown.
    SelectLanguageFile("Simplified Chinese");
    m_panel->UpdateLanguage();
    EXPECT_EQ(Button(CDlgControlPanel::kSpeak)->text().toStdString(), "放弃发言");
    EXPECT_EQ(Button(CDlgControlPanel::kPresent)->text().toStdString(), "取消申请");
    EXPECT_EQ(Button(CDlgControlPanel::kHideChat)->text().toStdString(), "隐藏聊天");
    // The menu bar items are renamed as well.
    EXPECT_EQ(m_panel->MenuBar()->Item(0)->text().toStdString(), "系统");
}

TEST_F(ControlPanelTest, APrivateChatGroupSwapsSpeakForLeave)
{
    CSkinButton* speak = Button(CDlgControlPanel::kSpeak);
    CSkinButton* leave = Button(CDlgControlPanel::kLeaveGroup);
    // The leave caption is loaded even while the button is hidden.
    EXPECT_FALSE(leave->isVisible());
    EXPECT_EQ(leave->text(), "Leave chat");
    // Status 2 is set before joining, so that the test can show the later 0 is ignored.
    m_panel->SetSpeakState(2);
    m_host.inGroup = true;
    // Each SetSpeakState asks the host about the group. While in one, it swaps the buttons and
    // drops the new status.
    m_panel->SetSpeakState(0);
    EXPECT_TRUE(leave->isVisible());
    EXPECT_FALSE(speak->isVisible());
    // Nothing changes on the speak button while in the group.
    EXPECT_EQ(speak->text(), "End speech");
    EXPECT_EQ(m_panel->SpeakStatus(), 2);
    m_host.inGroup = false;
    // After the group ends, another SetSpeakState swaps the buttons back and applies the 0.
    m_panel->SetSpeakState(0);
    EXPECT_FALSE(leave->isVisible());
    EXPECT_TRUE(speak->isVisible());
    EXPECT_EQ(speak->text(), "Speak");
}

TEST_F(ControlPanelTest, LayoutButtonsFollowRoomModeAndRole)
{
    const int layoutButtons[] = {CDlgControlPanel::kMainDisplay, CDlgControlPanel::kHideChat,
                                 CDlgControlPanel::kFullScreen, CDlgControlPanel::kWindowLayout};
    struct Case {
        BYTE mode, type, leading;
        bool enabled;
    };
    // The buttons are disabled only when mode is 1, type is 1 and leading is not 2. Each row sets
    // all three values, so order does not matter.
    const Case cases[] = {
        {1, 1, 1, false},  // attendee of a chair-mode room, waiting to present
        {1, 1, 2, true},   // now presenter
        {1, 0, 0, true},   // the chair
        {0, 1, 0, true},   // free mode
        {1, 1, 0, false},
    };
    for (const Case& c : cases) {
        m_panel->SetConfMode(c.mode);
        m_panel->SetUserType(c.type);
        m_panel->SetLeadingState(c.leading);
        for (int id : layoutButtons)
            EXPECT_EQ(Button(id)->isEnabled(), c.enabled) << int(c.mode) << int(c.type) << int(c.leading) << " " << id;
        // Upload stays enabled in every row.
        EXPECT_TRUE(Button(CDlgControlPanel::kUpload)->isEnabled());
    }
    // The speak button has its own enable switch, apart from the layout rule.
    m_panel->EnableSpeak(FALSE);
    EXPECT_FALSE(Button(CDlgControlPanel::kSpeak)->isEnabled());
    m_panel->EnableSpeak(TRUE);
    EXPECT_TRUE(Button(CDlgControlPanel::kSpeak)->isEnabled());
}

// -------------------------------------------------------------------------- buttons

TEST_F(ControlPanelTest, ButtonsDoTheirActions)
{
    EXPECT_CALL(m_command, RequestSpeek()).Times(1);
    // Qt's click() does nothing on a disabled button, so speaking is enabled before the click.
    m_panel->EnableSpeak(TRUE);
    Button(CDlgControlPanel::kSpeak)->click();

    // Presenting follows the own member record.
    BYTE recordLeading = 0;
    // The panel reads the own record at click time. The lambda reads recordLeading by reference,
    // so 0 leads to ObtainLeading and 1 to Abandonleading.
    ON_CALL(m_command, GetMyUserInfo(::testing::_)).WillByDefault([&](ST_USER_INFO* info) {
        info->bLeadingStatus = recordLeading;
    });
    EXPECT_CALL(m_command, ObtainLeading()).Times(1);
    Button(CDlgControlPanel::kPresent)->click();
    recordLeading = 1;
    EXPECT_CALL(m_command, Abandonleading()).Times(1);
    Button(CDlgControlPanel::kPresent)->click();

    // Upload is handed to the host, not to the command object.
    Button(CDlgControlPanel::kUpload)->click();
    EXPECT_EQ(m_host.uploads, 1);
    Button(CDlgControlPanel::kMainDisplay)->click();
    Button(CDlgControlPanel::kWindowLayout)->click();
    // The main-display button asks for page 2 and the window-layout button for page 1, each shown
    // for 5 seconds.
    EXPECT_EQ(m_host.pages, (std::vector<std::pair<int, int>>{{2, 5}, {1, 5}}));
    Button(CDlgControlPanel::kHideChat)->click();
    EXPECT_EQ(m_host.chatToggles, 1);

    // Full screen is posted: it arrives once the panel's click is over.
    Button(CDlgControlPanel::kFullScreen)->click();
    // Nothing has arrived yet right after the click.
    EXPECT_TRUE(m_target.commands.empty());
    QCoreApplication::processEvents();
    // Delivered with id 33009 and code 1, where menu items send code 0.
    EXPECT_EQ(m_target.commands, (std::vector<std::pair<UINT, UINT>>{{33009, 1}}));

    Button(CDlgControlPanel::kMinimise)->click();
    // The window buttons act on the panel's top-level window.
    EXPECT_TRUE(m_main.isMinimized());
    // Restores the window so that the close check below starts from a visible window.
    m_main.showNormal();
    Button(CDlgControlPanel::kClose)->click();
    EXPECT_FALSE(m_main.isVisible());
}

TEST_F(ControlPanelTest, MaximiseRestoreFromStartUp)
{
    CSkinButton* button = Button(CDlgControlPanel::kMaximise);
    // From start-up, the first click toggles the sizing frame, sets 920 by 690 centred in the
    // available area and clears only flag 0.
    button->click();
    EXPECT_EQ(m_host.frameToggles, 1);
    EXPECT_EQ(m_main.size(), QSize(920, 690));
    const QRect area = m_main.screen()->availableGeometry();
    const QRect frame = m_main.frameGeometry();
    // A tolerance of 1 allows for odd sizes whose centre falls between pixels.
    EXPECT_NEAR(frame.center().x(), area.center().x(), 1);
    EXPECT_NEAR(frame.center().y(), area.center().y(), 1);
    EXPECT_TRUE(button->GetCheck());
    EXPECT_FALSE(m_host.startSize[0]);
    EXPECT_TRUE(m_host.startSize[1]);

    // The second click maximises, unchecks the button and clears flag 1.
    button->click();
    EXPECT_TRUE(m_main.isMaximized());
    EXPECT_FALSE(button->GetCheck());
    EXPECT_FALSE(m_host.startSize[1]);

    // The third click restores and checks the button again.
    button->click();
    EXPECT_FALSE(m_main.isMaximized());
    EXPECT_TRUE(button->GetCheck());
    // A double click on the panel does the same.
    QMouseEvent twice(QEvent::MouseButtonDblClick, QPointF(120, 70), m_panel->mapToGlobal(QPointF(120, 70)),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    // The double click toggles once more: three clicks plus this event make frameToggles 4.
    QCoreApplication::sendEvent(m_panel, &twice);
    EXPECT_TRUE(m_main.isMaximized());
    EXPECT_EQ(m_host.frameToggles, 4);
}

TEST_F(ControlPanelTest, DraggingMovesTheWindowOnlyAfterTheFirstSizeChange)
{
    // Press, one move and release at panel point (120, 70). The global positions come from the
    // press point, so the global movement equals `by`.
    auto drag = [&](QPoint by) {
        const QPointF at(120, 70);
        QMouseEvent press(QEvent::MouseButtonPress, at, m_panel->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QCoreApplication::sendEvent(m_panel, &press);
        const QPointF to = at + QPointF(by);
        // As in Qt move events, the event button is NoButton while LeftButton is among the held
        // buttons.
        QMouseEvent move(QEvent::MouseMove, to, m_panel->mapToGlobal(at) + QPointF(by), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QCoreApplication::sendEvent(m_panel, &move);
        QMouseEvent release(QEvent::MouseButtonRelease, to, m_panel->mapToGlobal(at) + QPointF(by), Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(m_panel, &release);
    };
    const QPoint start = m_main.pos();
    drag(QPoint(30, 20));
    // While start-up flag 0 is set, a drag leaves the window where it was.
    EXPECT_EQ(m_main.pos(), start);
    // Clears the flag the way the first maximise click does.
    m_host.startSize[0] = false;
    drag(QPoint(30, 20));
    // The window moves by exactly the dragged offset.
    EXPECT_EQ(m_main.pos(), start + QPoint(30, 20));
}

TEST_F(ControlPanelTest, EscapeIsSwallowed)
{
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    // A new key event starts accepted, so it is reset first; the final check then shows the panel
    // accepted it.
    escape.ignore();
    QCoreApplication::sendEvent(m_panel, &escape);
    EXPECT_TRUE(escape.isAccepted());
}

TEST_F(ControlPanelTest, LeavingAPrivateGroupOfTwoAsksFirst)
{
    std::vector<std::string> asked;
    int answer = IDCANCEL;
    // Every question is recorded and answered with `answer`. A default presenter is put back at
    // the end, so later tests do not call this lambda after its captured locals are gone.
    SetClientMessagePresenter([&](const std::string& title, const std::string& text, int) {
        asked.push_back(title + "|" + text);
        return answer;
    });
    // With two members, the panel asks before leaving.
    m_host.groupMembers = 2;
    Button(CDlgControlPanel::kLeaveGroup)->click();
    // Cancel leaves the group alone.
    EXPECT_EQ(m_host.leaves, 0);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], LoadLangString("IDS_QUVELAN") + "|" + LoadLangString("IDS_PC_EXIT_GROUP"));
    answer = IDOK;
    Button(CDlgControlPanel::kLeaveGroup)->click();
    // OK leaves.
    EXPECT_EQ(m_host.leaves, 1);
    m_host.groupMembers = 3;
    // With three members it leaves without asking, so the question count stays at 2.
    Button(CDlgControlPanel::kLeaveGroup)->click();
    EXPECT_EQ(m_host.leaves, 2);
    EXPECT_EQ(asked.size(), 2u);
    SetClientMessagePresenter(ClientMessagePresenter());
}

// ---------------------------------------------------------------------------- menus

TEST_F(ControlPanelTest, MenusDropBelowTheHotItemAndSendTheChosenId)
{
    // A chair with the manage right, so the lock and layout items are enabled and can be
    // triggered.
    m_host.state.userType = 0;
    m_host.state.manageRight = true;
    // The panel's own speak flag gates the speech items, as the next test shows, so it is turned
    // on here.
    m_panel->EnableSpeak(TRUE);
    CMenuBar* bar = m_panel->MenuBar();
    const std::map<int, std::pair<QString, UINT>> chosen = {
        {0, {"About", ID_MENU_ABOUT}},   {1, {"Speak", ID_MENU_SPEAKER}},
        {2, {"Upload", ID_MENU_UPLOAD}}, {3, {"Lock the conference", ID_LOCKCONF}},
        {4, {"9 windows", 32908}},
    };
    for (const auto& [index, choice] : chosen) {
        // The enter event makes the item hot before it is clicked.
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), bar->Item(index)->mapToGlobal(QPointF(5, 5)));
        QCoreApplication::sendEvent(bar->Item(index), &enter);
        bar->Item(index)->click();
        EXPECT_TRUE(CMenuBar::IsMenuOpen());
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_NE(menu, nullptr) << index;
        // The popup carries its menu index in the qvPanelMenu property.
        EXPECT_EQ(menu->property("qvPanelMenu").toInt(), index);
        // Below the item, at its left edge unless the screen ends first.
        const QPoint corner = bar->Item(index)->mapToGlobal(QPoint(0, 26));
        EXPECT_EQ(menu->y(), corner.y());
        const int screenRight = menu->screen()->geometry().right();
        // The menu opens at the item's left edge, or further left with its right edge on the
        // screen's right edge.
        EXPECT_TRUE(menu->x() == corner.x() || (menu->x() < corner.x() && menu->geometry().right() == screenRight))
            << menu->x() << " " << corner.x();
        // The mouse goes over the menu: the item stays hot.
        QEvent leave(QEvent::Leave);
        // Leaving the item while its menu is open keeps it hot; hot ids are 1000 plus the index.
        QCoreApplication::sendEvent(bar->Item(index), &leave);
        EXPECT_EQ(CMenuBar::HotId(), 1000 + index);
        QAction* action = nullptr;
        // Looks the action up by exact caption; if two match, the last one wins.
        for (QAction* a : menu->actions())
            if (a->text() == choice.first)
                action = a;
        ASSERT_NE(action, nullptr) << choice.first.toStdString();
        EXPECT_EQ(action->data().toUInt(), choice.second);
        // Cleared so that only this choice's command is compared.
        m_target.commands.clear();
        // Triggering delivers (id, 0) at once, unlike the posted full-screen command.
        action->trigger();
        menu->close();
        EXPECT_EQ(m_target.commands, (std::vector<std::pair<UINT, UINT>>{{choice.second, 0}}));
    }
    // Padded texts and the language submenu.
    QMenu* system = m_panel->CreateMenu(0);
    // Action 3 is the submenu, following the order "32776 32857 - [IDS_MENU_LAN"; the separator
    // counts as an action.
    QMenu* languages = system->actions().at(3)->menu();
    ASSERT_NE(languages, nullptr);
    EXPECT_EQ(languages->title(), "Language");
    // Padded texts end with two spaces.
    EXPECT_EQ(languages->actions().at(1)->text(), "简体中文  ");
    // One language is checked unless the host state has no language.
    EXPECT_TRUE(languages->actions().at(0)->isChecked() || languages->actions().at(1)->isChecked() ||
                m_host.state.language.empty());
    delete system;
    // An index outside the menus gives no menu.
    EXPECT_EQ(m_panel->CreateMenu(5), nullptr);
}

TEST_F(ControlPanelTest, MenuStateComesFromTheHostAndThePanelsAudioFlag)
{
    m_host.state.speakStatus = 0;
    m_host.state.hasAudio = true;  // the panel's own flag counts
    // EnableSpeak(FALSE) overrides the host's hasAudio, so both speech items come out disabled.
    m_panel->EnableSpeak(FALSE);
    QMenu* requests = m_panel->CreateMenu(1);
    for (QAction* action : requests->actions()) {
        if (action->data().toUInt() == ID_MENU_SPEAKER || action->data().toUInt() == ID_MENU_UNSPEAKER) {
            EXPECT_FALSE(action->isEnabled()) << action->data().toUInt();
        }
    }
    delete requests;
    // For the chair with following paused, the management menu's last action is checked and
    // enabled.
    m_host.state.layoutFollowPaused = true;
    m_host.state.userType = 0;
    QMenu* management = m_panel->CreateMenu(3);
    QAction* notSync = management->actions().last();
    EXPECT_EQ(notSync->data().toUInt(), ID_MENU_NOTSYNC);
    EXPECT_TRUE(notSync->isChecked());
    EXPECT_TRUE(notSync->isEnabled());
    delete management;
}

// ------------------------------------------------------ both languages, every text fits

class ControlPanelShot : public ControlPanelTest, public ::testing::WithParamInterface<textfit::Language> {
protected:
    // The window is 1024 wide in the language of the parameter and moved to the screen origin, so
    // the menus open on screen.
    ControlPanelShot() : ControlPanelTest(GetParam().name, 1024) { m_main.move(0, 0); }
    // Adds the language's shot suffix to each file name.
    QString Shot(const QString& name) const { return QStringLiteral("%1_%2").arg(name, GetParam().shot); }
    void ExpectFit(QWidget* widget, const QString& what)
    {
        // Lists every widget whose text does not fit, so one failure shows them all.
        const QStringList misfits = textfit::Misfits(widget);
        EXPECT_TRUE(misfits.isEmpty()) << what.toStdString() << ":\n" << misfits.join('\n').toStdString();
    }
};

TEST_P(ControlPanelShot, PanelAndEachMenuOpen)
{
    // Every caption each button can show, in the narrow buttons of a small window (where
    // English captions take two lines), at the start-up size and wide.
    for (int width : {800, 920, 1024}) {
        // Resizes the window and the panel together so their widths match.
        m_main.resize(width, 700);
        Resize(width);
        for (BYTE status : {0, 1, 2}) {
            m_panel->SetSpeakState(status);
            m_panel->SetLeadingState(status);
            // Hides the chat only at status 1, so the loop shows both chat captions.
            m_panel->SetChatHidden(status == 1);
            ExpectFit(&m_main, QStringLiteral("width %1 status %2").arg(width).arg(status));
            if (status == 2)
                SaveShot(&m_main, Shot(QStringLiteral("control_panel_%1_active").arg(width)));
        }
        // Makes the leave caption show in place of speak.
        m_host.inGroup = true;
        m_panel->SetSpeakState(0);
        ExpectFit(&m_main, QStringLiteral("width %1 private group").arg(width));
        // Goes back to the default state before the plain shot.
        m_host.inGroup = false;
        m_panel->SetSpeakState(0);
        m_panel->SetLeadingState(0);
        m_panel->SetChatHidden(FALSE);
        m_panel->EnableSpeak(TRUE);
        SaveShot(&m_main, Shot(QStringLiteral("control_panel_%1").arg(width)));
    }
    m_main.resize(1024, 700);
    Resize(1024);
    SaveShot(&m_main, Shot(QStringLiteral("control_panel")));

    // Every item present: a chair with the rights, both settings and a second monitor.
    PanelMenuInput& state = m_host.state;
    // Uses the parameter's language so one language entry is checked in the screenshot.
    state.language = GetParam().name;
    state.userType = 0;
    state.manageRight = true;
    state.useFileSend = state.useMediaShare = state.useRoomTransfer = true;
    state.secondMonitor = true;
    // Content 4, so the second-monitor items are built.
    state.secondMonitorContent = 4;
    state.layoutId = 2;
    CMenuBar* bar = m_panel->MenuBar();
    for (int index = 0; index < kPanelMenuCount; ++index) {
        // Makes the item hot and then opens its menu, as the mouse would.
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), bar->Item(index)->mapToGlobal(QPointF(5, 5)));
        QCoreApplication::sendEvent(bar->Item(index), &enter);
        bar->Item(index)->click();
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_NE(menu, nullptr);
        // Lets the popup finish its layout before its texts are measured.
        QCoreApplication::processEvents();
        ExpectFit(menu, QStringLiteral("menu %1").arg(index));
        // The window with the menu over it.
        const QPoint at = menu->pos() - m_main.mapToGlobal(QPoint(0, 0));
        // The picture covers the window and the menu even where the menu hangs outside the window.
        const QRect all = m_main.rect().united(QRect(at, menu->size()));
        QImage picture(all.size(), QImage::Format_RGB32);
        picture.fill(Qt::white);
        {
            QPainter painter(&picture);
            // Shifting by -all.topLeft() matters only when the menu extends above or left of the
            // window.
            painter.drawPixmap(-all.topLeft(), m_main.grab());
            painter.drawPixmap(at - all.topLeft(), menu->grab());
        }
        // Saved only when the variable is set and not empty.
        if (const char* dir = std::getenv("QUVELAN_SHOT_DIR"); dir && *dir)
            picture.save(QString::fromLocal8Bit(dir) + QLatin1Char('/') +
                         Shot(QStringLiteral("control_panel_menu%1").arg(index)) + QStringLiteral(".png"));
        // Ends the hot state, closes the popup and runs events, so the next item's menu becomes
        // the active popup.
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(bar->Item(index), &leave);
        menu->close();
        QCoreApplication::processEvents();
    }
}

// Test names come from each language's shot name.
INSTANTIATE_TEST_SUITE_P(Languages, ControlPanelShot, ::testing::ValuesIn(textfit::kLanguages),
                         [](const auto& info) { return std::string(info.param.shot); });

}  // namespace
