// Every dialog the language files name, in Chinese and in English: each control's text
// fits the control and runs under no other control. The windows are saved for a person
// to look at (QUVELAN_SHOT_DIR).

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEnterEvent>
#include <QListWidget>
#include <QMenu>
#include <QTreeWidget>
#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "client/app/DlgAbout.h"
#include "client/app/DlgLogin.h"
#include "client/app/DlgRoomList.h"
#include "client/app/LoginFlags.h"
#include "client/panels/ClientSettings.h"
#include "client/panels/DlgAppOption.h"
#include "client/panels/DlgApplyChair.h"
#include "client/panels/DlgCreatePCGroup.h"
#include "client/panels/DlgManagePCGroup.h"
#include "client/panels/DlgMarquee.h"
#include "client/panels/DlgFileList.h"
#include "client/panels/DlgFullScreenBar.h"
#include "client/panels/DocTreeCtrl.h"
#include "client/panels/DlgInfoBar.h"
#include "client/panels/DlgLayoutPopup.h"
#include "client/panels/DlgPromptPopup.h"
#include "client/panels/DlgRecordList.h"
#include "client/panels/DlgRoomEdit.h"
#include "client/panels/DlgRoomTransfer.h"
#include "client/panels/RoomList.h"
#include "common/PasswordVault.h"
#include "client/panels/DlgUserOnlinePopup.h"
#include "client/panels/PromptPopupHolder.h"
#include "client/panels/PCGroupList.h"
#include "client/tests/BarsTestSupport.h"
#include "client/tests/GroupDialogSupport.h"
#include "client/tests/LoginTestEnv.h"
#include "client/tests/TextFit.h"
#include "common/LangText.h"
#include "common/ui/DlgMessageBox.h"
#include "common/ui/LocalizeDialog.h"
#include "common/ui/SkinButton.h"
#include "common/ui/SkinEdit.h"
#include "common/ui/TransparentStatic.h"
#include "platform/TextCodec.h"
#include "platform/tests/TempDir.h"

using namespace logintest;

namespace {

// Looks the key up in the current language file and converts the text to a QString.
QString Lang(const char* key)
{
    return QString::fromStdString(LoadLangString(key));
}

// Shows the window, lets it lay itself out, checks its texts and saves it.
void ExpectAllFit(QWidget* window, const QString& shot)
{
    // Showing the window and processing events lets it lay itself out, so the sizes measured next
    // are the ones drawn.
    window->show();
    QCoreApplication::processEvents();
    // Misfits returns one line per text that does not fit or runs under another control; the lines
    // become the failure message.
    const QStringList misfits = textfit::Misfits(window);
    EXPECT_TRUE(misfits.isEmpty()) << shot.toStdString() << ":\n" << misfits.join('\n').toStdString();
    // The shot is saved even when the check fails, so a person can see the misfit.
    SaveShot(window, shot);
    window->hide();
}

// The keys of the language file whose texts the message boxes show.
std::vector<std::string> MessageKeys()
{
    // These four keys always go in; every line starting with IDS_MES adds the key before its '='
    // (a line without '=' adds the whole line).
    std::vector<std::string> keys{"IDS_DISCONNECT", "IDS_DISCONNECTT", "IDS_EXIT", "IDS_RCHAIRERROR"};
    std::ifstream file(g_strLangFile);
    std::string line;
    while (std::getline(file, line)) {
        // rfind at position 0 is a prefix test: it matches only when the line starts with IDS_MES.
        if (line.rfind("IDS_MES", 0) == 0)
            keys.push_back(line.substr(0, line.find('=')));
    }
    return keys;
}

// Each test runs once per entry of textfit::kLanguages; the parameter supplies the directory name
// and the shot suffix.
class DialogFit : public ::testing::TestWithParam<textfit::Language> {
protected:
    // The global login flags are saved and restored, because tests such as the login dialog change
    // them.
    void SetUp() override { m_savedFlags = g_loginFlags; }
    void TearDown() override { g_loginFlags = m_savedFlags; }
    // Shot("107_login") with the shot suffix "zh" gives "dialog_107_login_zh".
    QString Shot(const char* name) const { return QStringLiteral("dialog_%1_%2").arg(name, GetParam().shot); }

    // A fresh program directory for the test's language, made for each test.
    ProgramDir m_dir{GetParam().name};
    ST_LOGIN_FLAGS m_savedFlags;
};

TEST_P(DialogFit, LoginDialogWithEveryControlShown)
{
    // The edition with automatic login shows one control more.
    g_loginFlags.nVerAlderon = 1;
    CDlgLogin login(nullptr, m_dir.ProgramIni());
    ExpectAllFit(&login, Shot("107_login"));
}

TEST_P(DialogFit, RoomList)
{
    CDlgRoomList rooms;
    // Three rooms with 0, 3 and 6 members out of 16, with one Chinese name and two English ones.
    std::vector<ST_CONF_LIST_ITEM> items(3);
    const char* names[] = {"项目周会", "Quarterly planning", "Board room"};
    for (std::size_t i = 0; i < items.size(); ++i) {
        items[i] = ST_CONF_LIST_ITEM{};
        items[i].ConfID = 101 + static_cast<DWORD>(i);
        // The names are stored GBK-encoded in the fixed-size field, as the room list receives
        // them.
        qv::WriteGbkField(names[i], items[i].szConfName, sizeof items[i].szConfName);
        items[i].wMaxUser = 16;
        items[i].wCurCount = static_cast<WORD>(i * 3);
    }
    rooms.SetRooms(items);
    ExpectAllFit(&rooms, Shot("108_rooms"));
}

TEST_P(DialogFit, AboutBox)
{
    // The name and version the program's settings give the box.
    const CClientSettings saved = g_clientSettings;
    // Sets the global settings for the box; the inner scope destroys the dialog before those
    // settings are restored.
    g_clientSettings.clientName = LoadLangString("IDS_QUVELAN");
    g_clientSettings.clientVersion = "3.2.0.8869";
    {
        CDlgAbout about;
        ExpectAllFit(&about, Shot("100_about"));
    }
    g_clientSettings = saved;
}

TEST_P(DialogFit, MessageBoxWithEveryButtonSetAndEveryMessage)
{
    // One window per button set; the set's numeric value goes into the shot name.
    for (int buttons : {CDlgMessageBox::ButtonsOk, CDlgMessageBox::ButtonsOkCancel, CDlgMessageBox::ButtonsYesNo}) {
        CDlgMessageBox box(Lang("IDS_EXITTITLE"), Lang("IDS_EXIT"), 0, buttons, nullptr);
        box.Create();
        // OK as it looks under the mouse.
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
        QCoreApplication::sendEvent(box.OkButton(), &enter);
        EXPECT_TRUE(box.OkButton()->IsHover());
        ExpectAllFit(&box, Shot(("159_buttons" + std::to_string(buttons)).c_str()));
    }
    // Every message key is shown with OK only; shots are saved for just two of them, but each one
    // is checked.
    for (const std::string& key : MessageKeys()) {
        CDlgMessageBox box(Lang("IDS_QUVELAN"), Lang(key.c_str()), 0, CDlgMessageBox::ButtonsOk, nullptr);
        box.Create();
        box.show();
        QCoreApplication::processEvents();
        const QStringList misfits = textfit::Misfits(&box);
        EXPECT_TRUE(misfits.isEmpty()) << key << ":\n" << misfits.join('\n').toStdString();
        if (key == "IDS_DISCONNECT" || key == "IDS_MES17")
            SaveShot(&box, Shot(("159_" + key).c_str()));
        box.hide();
    }
}

// The chair's view of the layout chooser: every button enabled, the screen broadcast and
// the media share running.
class ChairLayoutHost final : public ILayoutPopupHost {
public:
    LayoutPopupState PopupState() override { return {true, 1, false, 2, true, true, 0}; }
    void HideDeviceDialog() override {}
};

TEST_P(DialogFit, LayoutChooserPages)
{
    barstest::ManualTimers timers;
    barstest::FixedScreens screens({barstest::FixedScreens::At(0, 0, 1920, 1080)});
    ChairLayoutHost host;
    // The popup's screen comes from the fixed 1920 x 1080 screen, not the real desktop, so the
    // page lays out the same on every machine.
    CDlgLayoutPopup popup;
    popup.SetHost(&host);
    popup.SetScreens(&screens);
    popup.ShowPage(CDlgLayoutPopup::kPageLayouts, 5);
    timers.Advance(1);  // the focus frame
    ExpectAllFit(&popup, Shot("170_layouts"));
    popup.ShowPage(CDlgLayoutPopup::kPageMainDisplay, 5);
    timers.Advance(1);
    ExpectAllFit(&popup, Shot("170_main_display"));
}

TEST_P(DialogFit, ApplyForChairWithEveryMessage)
{
    CDlgApplyChair dialog;
    dialog.Create();
    // 32 characters fill the password edit, to check a long entry.
    dialog.PasswordEdit()->setText(QString(32, QLatin1Char('x')));
    ExpectAllFit(&dialog, Shot("158_apply_chair"));
    for (const char* key : {"IDS_MES19", "IDS_MES20"}) {
        CDlgMessageBox box(Lang("IDS_QUVELAN"), Lang(key), 0, CDlgMessageBox::ButtonsOk, nullptr);
        box.Create();
        ExpectAllFit(&box, Shot(key));
    }
}

TEST_P(DialogFit, ScrollingNotice)
{
    CDlgMarquee dialog(Lang("IDD275_1119"));
    dialog.Create();
    ExpectAllFit(&dialog, Shot("275_scrolling_notice"));
}

TEST_P(DialogFit, ProgramOptionsWithEveryMessage)
{
    CClientSettings settings;
    // Loads settings from the language's program ini, so the dialog shows that directory's values.
    settings.Load(m_dir.ProgramIni(), m_dir.Path(), m_dir.ProgramIni());
    CDlgAppOption dialog(settings, m_dir.ProgramIni(), {});
    dialog.Create();
    ExpectAllFit(&dialog, Shot("272_options"));
    for (const char* key : {"IDS_CYCLE_RANGE", "IDS_NOPLAYER"}) {
        CDlgMessageBox box(Lang("IDS_QUVELAN"), Lang(key), 0, CDlgMessageBox::ButtonsOk, nullptr);
        box.Create();
        ExpectAllFit(&box, Shot(key));
    }
}

TEST_P(DialogFit, PrivateChatGroupsWithEveryMessage)
{
    // Seven members, some with extra flag values, and our own member set to 12, so the lists show
    // the own entry and other rows together.
    grouptest::FakeGroupHost host;
    host.Add(4, "张伟");
    host.Add(8, "Catherine", 0x80001);
    host.Add(12, "李娜");
    host.Add(16, "Bob", 0x80001);
    host.Add(20, "王芳", 0x80002);
    host.Add(24, "Dave");
    host.Add(28, "刘洋", 0x80002);
    host.own = 12;
    CDlgCreatePCGroup create(host);
    create.Create();
    // Two members ticked, so the shot shows checked rows.
    create.List()->SetChecked(12, true);
    create.List()->SetChecked(24, true);
    ExpectAllFit(&create, Shot("421_create_pc_group"));
    CDlgManagePCGroup manage(host);
    manage.Create();
    manage.MemberList()->SetChecked(8, true);
    ExpectAllFit(&manage, Shot("439_manage_pc_group"));
    // Messages with an OK button; the loop after it shows the OK/Cancel confirmations.
    for (const char* key :
         {"IDS_GROUP_LEAST_USER", "IDS_PC_NOT_SEL_JOIN_USER", "IDS_PC_USER_OVER_COUNT", "IDS_PC_NOT_SEL_EXIT_USER"}) {
        CDlgMessageBox box(Lang("IDS_QUVELAN"), Lang(key), 0, CDlgMessageBox::ButtonsOk, nullptr);
        box.Create();
        ExpectAllFit(&box, Shot(key));
    }
    for (const char* key : {"IDS_PC_EXIT_GROUP", "IDS_PC_EXIT_CUR_GROUP"}) {
        CDlgMessageBox box(Lang("IDS_QUVELAN"), Lang(key), 0, CDlgMessageBox::ButtonsOkCancel, nullptr);
        box.Create();
        ExpectAllFit(&box, Shot(key));
    }
}

TEST_P(DialogFit, RecordingList)
{
    // Recording files go into the sRec folder of the test's program directory.
    const std::string folder = m_dir.Path() + "sRec";
    qv::test::MakeDir(folder);
    // The client's own names (<room>_qv<time>.qrf), enough of them for the scroll bar, and
    // names given by hand.
    for (const char* name : {"会议室一_qv20261214093000.qrf", "Meeting room one_qv20261207100000.qrf",
                             "北京总部第一会议室（大）_qv20261214093000.qrf", "项目周会 2026-12-14 09-30.qrf",
                             "weekly review 2026-12-07.qrf", "a.qrf"})
        qv::test::WriteFile(folder + "/" + name, "QRF");
    // Sixteen more files in the client's own naming, so the list needs a vertical scroll bar.
    for (int day = 1; day <= 16; ++day)
        qv::test::WriteFile(folder + "/" + "会议室一_qv202612" + std::to_string(10 + day) + "093000.qrf", "QRF");
    CDlgRecordList dialog(folder);
    dialog.Create();
    // Selecting the second row puts a highlighted row in the shot.
    dialog.List()->setCurrentRow(1);
    dialog.show();
    QCoreApplication::processEvents();
    // Every name is drawn inside the list (none runs on under its scroll bar, shortened by
    // the list where it is wider), and one wider than the list has the whole name in its tip.
    QListWidget* list = dialog.List();
    const int width = list->viewport()->width();
    const QFontMetrics fm(list->font());
    int widest = 0;
    // Each row's rectangle must end inside the viewport, and each row wider than the viewport must
    // carry its full text as a tooltip; widest tracks the widest text.
    for (int row = 0; row < list->count(); ++row) {
        widest = std::max(widest, fm.horizontalAdvance(list->item(row)->text()));
        const QListWidgetItem* item = list->item(row);
        EXPECT_LE(list->visualItemRect(item).right(), width - 1) << item->text().toStdString();
        if (fm.horizontalAdvance(item->text()) > width) {
            EXPECT_EQ(item->toolTip(), item->text());
        }
    }
    // Makes sure the tooltip check above ran for at least one row.
    EXPECT_GT(widest, width) << "a name wider than the list";
    ExpectAllFit(&dialog, Shot("336_recordings"));
}

TEST_P(DialogFit, RoomTransferListAndEveryFormWithItsMessage)
{
    // The key file lives in the test directory; Save writes both rows to the program ini with the
    // vault, and the dialog reads them back.
    CPasswordVault vault(m_dir.Path() + "room.key");
    const RoomListRow room{"销售部例会", "10.0.0.5;10.0.0.6", "102", "bob", "pw-of-bob", "请转到销售部会议室"};
    CRoomList::Save({room, {"Support", "conf.example.com", "7", "", "x", "moving you"}}, m_dir.ProgramIni(), vault);
    CDlgRoomTransfer list(nullptr, m_dir.ProgramIni(), &vault);
    // Shown as a top-level window of its own for the check and the shot.
    list.setWindowFlags(Qt::Window);
    // Selecting the first row puts a highlighted row in the shot.
    list.List()->setCurrentItem(list.List()->topLevelItem(0));
    ExpectAllFit(&list, Shot("405_room_transfer"));
    // One form per mode; the mode's numeric value goes into the shot name.
    for (CDlgRoomEdit::Mode mode : {CDlgRoomEdit::kAdd, CDlgRoomEdit::kEdit, CDlgRoomEdit::kSend}) {
        CDlgRoomEdit form(mode, room);
        form.Create();
        ExpectAllFit(&form, Shot(("406_room_form" + std::to_string(mode)).c_str()));
    }
    CDlgMessageBox box(Lang("IDS_QUVELAN"), Lang("IDS_RTADDTITLE4"), 0, CDlgMessageBox::ButtonsOk, nullptr);
    box.Create();
    ExpectAllFit(&box, Shot("IDS_RTADDTITLE4"));
}

TEST_P(DialogFit, InformationBarWithRecordingAndHotline)
{
    barstest::ManualTimers timers;
    // The bar reads time from the manual clock, so the test decides how much time passes.
    CDlgInfoBar bar(nullptr, &timers.Clock());
    bar.resize(1000, 26);
    bar.SetRoomName(GetParam().shot == std::string("zh") ? "项目周会" : "Weekly review");
    bar.SetMemberCount(12);
    bar.SetHotlineNumber("400-800-1234");
    bar.ShowRecording(true);
    bar.SetMarqueeText(Lang("IDS_MENU_MAINVIDEO").toStdString());
    // Advances 61 x 60000 + 3000 = 3,663,000 ms, just over an hour, before the texts are measured.
    timers.Advance(61 * 60000 + 3000);
    ExpectAllFit(&bar, Shot("103_infobar"));
}

TEST_P(DialogFit, FullScreenBarAndNoticePopups)
{
    barstest::ManualTimers timers;
    CDlgFullScreenBar bar;
    bar.ShowBar();
    ExpectAllFit(&bar, Shot("444_fullscreenbar"));

    QWidget main;
    // The main window's geometry gives the prompt holder and the online popup their position.
    main.setGeometry(0, 0, 920, 690);
    CPromptPopupHolder holder(&main);
    holder.ShowText(Lang("IDS_YOUGETPRE").toStdString());
    timers.Advance(15);  // slid out
    ExpectAllFit(holder.Current(), Shot("273_prompt"));

    CDlgUserOnlinePopup online(&main);
    online.SetText("carol");
    // The online popup at its fixed size, near the main window's lower right.
    online.setGeometry(700, 500, CDlgUserOnlinePopup::kWidth, CDlgUserOnlinePopup::kHeight);
    ExpectAllFit(&online, Shot("407_online"));
}

// Checks the checker itself: the window holds four known misfits, and each one must be reported
// under its class, id and text.
TEST(TextFit, FindsTextsThatDoNotFitAndTextsUnderOtherControls)
{
    // A plain TEST has no fixture, so the application object must be made here.
    EnsureApp();
    QWidget window;
    window.resize(300, 200);
    auto* button = new CSkinButton(false, &window);
    SetCtrlId(button, 1);
    button->setGeometry(10, 10, 55, 22);
    // The caption is drawn only with SetDrawCaption, and only a drawn caption is measured.
    button->SetDrawCaption(true);
    button->setText(QStringLiteral("A caption far too long"));
    auto* label = new CTransparentStatic(&window);
    SetCtrlId(label, 2);
    label->SetLeftAlign();
    // The label spans x 10 to 210, and the button at x 40 on the same row lies over it.
    label->setGeometry(10, 50, 200, 20);
    label->setText(QStringLiteral("Runs under"));
    auto* other = new CSkinButton(false, &window);
    SetCtrlId(other, 3);
    other->setGeometry(40, 50, 55, 22);
    auto* list = new QTreeWidget(&window);
    list->setGeometry(10, 80, 200, 100);
    list->setHeaderLabels({QStringLiteral("Name"), QStringLiteral("A heading wider than its column")});
    // A 40-pixel first column is too narrow for the row's name.
    list->setColumnWidth(0, 40);
    auto* row = new QTreeWidgetItem(list);
    row->setText(0, QStringLiteral("A name wider than its column"));
    window.show();
    QCoreApplication::processEvents();
    const QString misfits = textfit::Misfits(&window).join('\n');
    EXPECT_TRUE(misfits.contains(QStringLiteral("CSkinButton #1 \"A caption far too long\" needs")))
        << misfits.toStdString();
    EXPECT_TRUE(misfits.contains(QStringLiteral("CTransparentStatic #2 \"Runs under\" runs under CSkinButton #3")))
        << misfits.toStdString();
    EXPECT_TRUE(misfits.contains(QStringLiteral("cell (0,0) \"A name wider than its column\"")))
        << misfits.toStdString();
    EXPECT_TRUE(misfits.contains(QStringLiteral("header \"A heading wider than its column\"")))
        << misfits.toStdString();
    // The first heading is expected not to be reported, so the checker must not flag every
    // heading.
    EXPECT_FALSE(misfits.contains(QStringLiteral("\"Name\""))) << misfits.toStdString();
}

TEST_P(DialogFit, SharedDocumentTreeWithItsMenuAndDeleteQuestion)
{
    // The panel as the main window's shared-file tab holds it.
    QWidget tab;
    tab.resize(220, 360);
    CDlgFileList panel(101, &tab);
    panel.setGeometry(0, 0, 220, 360);
    CDocTreeCtrl* tree = panel.Tree();
    // The all-zero key is used as the parent for items at the top level.
    const BYTE zero[16] = {};
    const char* names[][2] = {
        {"\x01", "项目资料"}, {"\x02", "Quarterly planning.pptx"}, {"\x03", "会议纪要.docx"}, {"\x04", "budget.xlsx"}};
    // Key 1 is a folder and the others are documents; document 4 is placed inside folder 1.
    for (const auto& [key, name] : names) {
        BYTE k[16] = {};
        k[0] = static_cast<BYTE>(key[0]);
        const bool folder = k[0] == 1;
        BYTE parent[16] = {};
        if (k[0] == 4)
            parent[0] = 1;
        // Names go in as GBK, as OnAddItem expects; only documents get an address.
        tree->OnAddItem(k, 0, folder ? 1 : 2, k[0] == 4 ? parent : zero, 0, 3, 800, 600, qv::Utf8ToGbk(name).c_str(),
                        folder ? nullptr : "127.0.0.1:7000");
    }
    tree->expandAll();
    ExpectAllFit(&tab, Shot("130_doctree"));

    tab.show();
    QCoreApplication::processEvents();
    // The second child of the root is the item the context menu and the delete question use.
    QTreeWidgetItem* document = tree->RootItem()->child(1);
    const QPoint at = tree->visualItemRect(document).center();
    // The menu is prepared for the item's center, and the ASSERT stops the test before a null menu
    // is used.
    QMenu* menu = tree->PrepareContextMenu(at);
    ASSERT_NE(menu, nullptr);
    menu->popup(tree->viewport()->mapToGlobal(at));
    QCoreApplication::processEvents();
    const QStringList misfits = textfit::Misfits(menu);
    EXPECT_TRUE(misfits.isEmpty()) << misfits.join('\n').toStdString();
    SaveShot(menu, Shot("130_doctree_menu"));
    menu->hide();

    // The delete question, with %s replaced by the chosen document's name.
    CDlgMessageBox box(Lang("IDS_MES2"), Lang("IDS_SUREDELFILE").replace(QStringLiteral("%s"), document->text(0)), 0,
                       CDlgMessageBox::ButtonsOkCancel, nullptr);
    box.Create();
    ExpectAllFit(&box, Shot("130_doctree_delete"));
}

// The test name suffix is the language's shot string, so a failure names the language.
INSTANTIATE_TEST_SUITE_P(Languages, DialogFit, ::testing::ValuesIn(textfit::kLanguages),
                         [](const auto& info) { return std::string(info.param.shot); });

}  // namespace
