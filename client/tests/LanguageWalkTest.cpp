// After a language switch, each way, every window speaks the new language: those the
// switch leaves open (the main window and its panels, the whiteboard among them, the about
// box, the device, file and room-transfer dialogs, the layout chooser) and those opened after it (the about box,
// both chooser pages, the option and list dialogs, the control panel's menus). The walk
// reads what a user reads: window titles, captions, labels, tab and list entries and tips.
// In English no Chinese character shows except in the room's own name; in Chinese no
// text is an English entry of the language files. The language menu names every language
// in its own words, in either.

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTabBar>
#include <QTextEdit>
#include <QTreeWidget>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "client/app/DlgAbout.h"
#include "client/app/QuvelanApp.h"
#include "client/panels/CommandIds.h"
#include "client/panels/DlgControlPanel.h"
#include "client/panels/DlgLayoutPopup.h"
#include "client/panels/DlgRoomTransfer.h"
#include "client/panels/PanelMenu.h"
#include "client/tests/CommandTestSupport.h"
#include "client/tests/LoginTestEnv.h"
#include "client/tests/MainTestEnv.h"
#include "client/video/LayoutState.h"
#include "common/LangText.h"
#include "common/ui/LocalizeDialog.h"
#include "platform/IniFile.h"

using namespace maintest;

namespace {

constexpr const char* kRoomName = "项目周会";

bool HasChinese(const QString& text)
{
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if ((u >= 0x3000 && u <= 0x9FFF) || (u >= 0xFF00 && u <= 0xFFEF) || c.isSurrogate())
            return true;
    }
    return false;
}

// The entries of a language file as the programs show them.
std::set<QString> EntriesOf(const std::string& file)
{
    std::set<QString> entries;
    for (const auto& [key, value] : qv::IniFile::Section("String", file)) {
        QString text = QString::fromStdString(value);
        text.replace(QStringLiteral("\\n"), QStringLiteral("\n"));
        entries.insert(text.trimmed());
    }
    return entries;
}

// What a user reads in one window: (where, text) of it and its shown widgets.
struct Seen {
    QString where;
    QString text;
};

void Collect(QWidget* widget, std::vector<Seen>& seen)
{
    if (!widget->isVisible())
        return;
    const QString where = QString::fromLatin1(widget->window()->metaObject()->className()) + QLatin1Char('/') +
                          QString::fromLatin1(widget->metaObject()->className()) + QLatin1Char('#') +
                          QString::number(GetCtrlId(widget));
    auto add = [&](const QString& text, const char* what = "") {
        if (!text.trimmed().isEmpty())
            seen.push_back({where + QString::fromLatin1(what), text});
    };
    if (widget->isWindow())
        add(widget->windowTitle(), " title");
    add(widget->toolTip(), " tip");
    // What the user typed or received (chat, paths, names) is not the interface's.
    const bool userText = qobject_cast<QLineEdit*>(widget) || qobject_cast<QTextEdit*>(widget) ||
                          qobject_cast<QPlainTextEdit*>(widget) || qobject_cast<QAbstractItemView*>(widget);
    if (!userText && widget->metaObject()->indexOfProperty("text") >= 0)
        add(widget->property("text").toString());
    if (auto* combo = qobject_cast<QComboBox*>(widget))
        for (int i = 0; i < combo->count(); ++i)
            add(combo->itemText(i));
    if (auto* tabs = qobject_cast<QTabBar*>(widget))
        for (int i = 0; i < tabs->count(); ++i)
            add(tabs->tabText(i));
    if (auto* tree = qobject_cast<QTreeWidget*>(widget); tree && !tree->isHeaderHidden())
        for (int i = 0; i < tree->columnCount(); ++i)
            add(tree->headerItem()->text(i));
    for (QObject* child : widget->children())
        if (auto* w = qobject_cast<QWidget*>(child); w && !w->isWindow())
            Collect(w, seen);
}

void CollectMenu(QMenu* menu, std::vector<Seen>& seen)
{
    for (QAction* action : menu->actions()) {
        if (!action->text().isEmpty())
            seen.push_back({QStringLiteral("menu ") + menu->title(), action->text()});
        if (action->menu())
            CollectMenu(action->menu(), seen);
    }
}

class LanguageWalk : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override
    {
        chair = LoginFrame(servers, "alice", "secret1");
        ASSERT_NE(chair, nullptr);
        TakeChair(*chair);
        ASSERT_TRUE(WaitUntil([&] { return chair->HasManageRight() != FALSE && chair->LayoutPopup() != nullptr; }));
        chair->SetAboutHandler([this] { app.OnAppAbout(); });
        english = EntriesOf(dir.Path() + "/Language/English.ini");
        const std::set<QString> chinese = EntriesOf(dir.Path() + "/Language/Chinese.ini");
        // Entries both files share (names, numbers) are no one language's.
        for (const QString& text : chinese)
            english.erase(text);
        // The language menu names each language in its own words, in every language.
        for (const char* key : {"IDS_MENU_ENG", "IDS_MENU_SCH", "IDS_MENU_TCH"})
            for (const char* file : {"/Language/English.ini", "/Language/Chinese.ini"})
                languageNames.insert(
                    QString::fromStdString(qv::IniFile::GetString("String", key, "", dir.Path() + file)).trimmed());
    }
    bool ToEnglish() const { return std::string(GetParam()) == "Simplified Chinese"; }

    // The texts of the other language among those seen, one line each.
    std::string OtherLanguage(const std::vector<Seen>& seen) const
    {
        std::string found;
        for (const Seen& s : seen) {
            QString text = s.text;
            text.remove(QLatin1Char('&'));
            if (languageNames.count(text.trimmed()) != 0)
                continue;
            const bool other = ToEnglish() ? HasChinese(text) && !text.contains(QString::fromUtf8(kRoomName))
                                           : english.count(text.trimmed()) != 0;
            if (other)
                found += s.where.toStdString() + ": \"" + s.text.toStdString() + "\"\n";
        }
        return found;
    }
    // Every shown top-level window.
    std::string OtherLanguageShown() const
    {
        std::vector<Seen> seen;
        for (QWidget* window : QApplication::topLevelWidgets())
            Collect(window, seen);
        return OtherLanguage(seen);
    }
    // Opens a modal dialog with a command and checks it before closing it.
    void CheckModal(UINT command)
    {
        SCOPED_TRACE(command);
        bool shown = false;
        cmdtest::WhenWindowShown([&](QWidget* window) {
            auto* dialog = qobject_cast<QDialog*>(window);
            if (dialog == nullptr || !dialog->isModal())
                return false;
            std::vector<Seen> seen;
            Collect(dialog, seen);
            EXPECT_EQ(OtherLanguage(seen), "") << dialog->metaObject()->className();
            shown = true;
            dialog->reject();
            return true;
        });
        chair->OnCommand(command, 0);
        EXPECT_TRUE(shown);
    }

    ClientDir dir{GetParam()};
    logintest::MessageCapture messages;
    Servers servers{{{"alice", "secret1"}}, 1};
    std::unique_ptr<QMainFrame> chair;
    CQuvelanApp app;
    std::set<QString> english;
    std::set<QString> languageNames;
};

TEST_P(LanguageWalk, EveryWindowLeftOpenOrOpenedAfterASwitchSpeaksTheNewLanguage)
{
    // Left open across the switch.
    chair->OnCommand(ID_MENU_ABOUT, 0);
    ASSERT_NE(app.AboutBox(), nullptr);
    CDlgAbout* about = app.AboutBox();
    chair->OnCommand(ID_MENU_OPTION, 0);
    chair->OnCommand(ID_MENU_FILESEND, 0);
    chair->OnCommand(CDlgRoomTransfer::kShowCommand, 0);
    chair->LayoutPopup()->ShowPage(CDlgLayoutPopup::kPageMainDisplay, 60);
    const QString nameBefore = about->ProgramName();

    chair->OnCommand(ToEnglish() ? ID_MENU_ENG : ID_MENU_SCH, 0);
    ASSERT_EQ(qv::IniFile::GetString("Language", "Language", "", g_strConfigIni),
              ToEnglish() ? "English" : "Simplified Chinese");
    // The switch reaches the windows it does not own through the event loop.
    WaitUntil([] { return false; }, 200);
    EXPECT_TRUE(about->isVisible());
    EXPECT_EQ(about->ProgramName().toStdString(), LoadLangString("IDS_QUVELAN"));
    EXPECT_NE(about->ProgramName(), nameBefore);
    logintest::SaveShot(about, QStringLiteral("about-left-open-switched-to-%1").arg(ToEnglish() ? "en" : "zh"));
    EXPECT_EQ(OtherLanguageShown(), "");

    // The whiteboard as the main display, with its tool bar and boxes.
    chair->OnCommand(ID_MENU_MAINDOC, 0);
    ASSERT_TRUE(WaitUntil([&] { return chair->MainDisplay() == kShowWhiteboard; }));
    EXPECT_EQ(OtherLanguageShown(), "") << "with the whiteboard shown";

    // Opened after it.
    chair->LayoutPopup()->hide();
    chair->OnCommand(ID_MENU_ABOUT, 0);
    ASSERT_NE(app.AboutBox(), nullptr);
    EXPECT_EQ(app.AboutBox()->ProgramName().toStdString(), LoadLangString("IDS_QUVELAN"));
    logintest::SaveShot(app.AboutBox(),
                        QStringLiteral("about-opened-after-switch-to-%1").arg(ToEnglish() ? "en" : "zh"));
    for (int page : {CDlgLayoutPopup::kPageLayouts, CDlgLayoutPopup::kPageMainDisplay}) {
        chair->LayoutPopup()->ShowPage(page, 60);
        EXPECT_EQ(OtherLanguageShown(), "") << "chooser page " << page;
    }
    chair->LayoutPopup()->hide();
    std::vector<Seen> menus;
    for (int index = 0; index < kPanelMenuCount; ++index) {
        std::unique_ptr<QMenu> menu(chair->ControlPanel()->CreateMenu(index));
        CollectMenu(menu.get(), menus);
    }
    EXPECT_EQ(OtherLanguage(menus), "");
    for (UINT command : {ID_MENU_RP, ID_MENU_OPENXP, ID_MENU_HORSELAMP})
        CheckModal(command);
}

INSTANTIATE_TEST_SUITE_P(StartedIn, LanguageWalk, ::testing::Values("Simplified Chinese", "English"),
                         [](const auto& info) { return info.param[0] == 'E' ? "English" : "Chinese"; });

}  // namespace
