// The main window's own commands: exit, language and skin, layouts, main display, chat
// area, full screen, second monitor, side tabs, the file window and the two folders.

#include <QCoreApplication>
#include <QEvent>
#include <QProcess>
#include <QSystemTrayIcon>
#include <initializer_list>

#include "client/panels/ClientSettings.h"
#include "client/main/DlgMain.h"
#include "client/panels/CommandIds.h"
#include "client/panels/DlgAudioPanel.h"
#include "client/panels/DlgChat.h"
#include "client/panels/DlgControlPanel.h"
#include "client/panels/DlgDevice.h"
#include "client/panels/DlgFileList.h"
#include "client/panels/DlgFileTransfer.h"
#include "client/panels/DlgInfoBar.h"
#include "client/panels/DlgLayoutPopup.h"
#include "client/panels/DlgMediaShare.h"
#include "client/panels/DlgRoomTransfer.h"
#include "client/panels/DlgUserList.h"
#include "client/panels/DlgUserOnlinePopup.h"
#include "client/panels/DlgWhiteBoard.h"
#include "client/panels/PromptPopupHolder.h"
#include "client/panels/Qdlgbase.h"
#include "client/video/LayoutState.h"
#include "common/LangText.h"
#include "common/TraceLog.h"
#include "common/ui/LocalizeDialog.h"
#include "common/ui/SkinInfo.h"
#include "common/ui/TabButton.h"
#include "common/ui/ToolkitLanguage.h"
#include "common/ui/WindowMessageEvent.h"
#include "platform/IniFile.h"

namespace {

// The opener lives in one function-local static that every window shares, because OpenFolder is
// static; it stays empty until SetFolderOpener fills it.
QDlgMain::FolderOpener& FolderOpenerSlot()
{
    static QDlgMain::FolderOpener opener;
    return opener;
}

// Null means the id is not a language command, so OnCommand goes on to the other checks; the names
// returned are compared with the names the language files carry.
const char* LanguageOfCommand(UINT id)
{
    switch (id) {
    case ID_MENU_ENG: return "English";
    case ID_MENU_SCH: return "Simplified Chinese";
    case ID_MENU_TCH: return "Traditional Chinese";
    default: return nullptr;
    }
}

// Zero is the "not a main display command" answer that OnCommand tests for.
int MainDisplayOfCommand(UINT id)
{
    switch (id) {
    case ID_MENU_MAINVIDEO: return kShowVideo;
    case ID_MENU_MAINDOC: return kShowWhiteboard;
    case ID_MENU_SCREEN: return kShowScreenShare;
    case ID_MENU_MEDIA: return kShowMediaShare;
    default: return 0;
    }
}

}  // namespace

// Checks run in a fixed order: language, then the skin range, then layouts, then main displays,
// and last the single commands. The notification code is ignored, and an id that none of them
// takes is only traced.
void QDlgMain::OnCommand(UINT id, UINT)
{
    if (const char* language = LanguageOfCommand(id)) {
        SwitchLanguage(language);
        return;
    }
    if (id >= ID_MENU_SKIN_FIRST && id <= ID_MENU_SKIN_LAST) {
        // The skin range maps onto indexes from 1: ID_MENU_SKIN_FIRST gives skin 1, and
        // ID_MENU_SKIN_FIRST + 4 gives skin 5.
        SwitchSkin(static_cast<int>(id - ID_MENU_SKIN_FIRST) + 1);
        return;
    }
    if (const int layout = LayoutOfCommand(id); layout >= 0) {
        // The chat is shown again before the layout is set, so choosing a layout always brings
        // back a hidden chat.
        SetChatHidden(FALSE);
        SetLayout(layout);
        return;
    }
    if (const int display = MainDisplayOfCommand(id); display != 0) {
        SetMainDisplay(display);
        return;
    }
    switch (id) {
    // Posting WM_CLOSE lets the command return first and then sends the exit through the same
    // close path as any other close, question included.
    case ID_MENU_EXIT: PostWindowMessage(this, WM_CLOSE, 0, 0); break;
    case ID_MENU_ABOUT:
        if (m_onAbout)
            m_onAbout();
        break;
    case ID_MENU_FILESEND: ShowCentred(m_pDlgFileTransfer); break;
    case CDlgRoomTransfer::kShowCommand: ShowCentred(m_pDlgRoomTransfer); break;
    case ID_MENU_OPENRD: OpenFolder(g_clientSettings.recordPath); break;
    case ID_MENU_OPENFLIEDIR: OpenFolder(g_clientSettings.receivePath); break;
    case ID_MENU_AUTOVIDEOSYN:
    // Both menu entries flip the same clear-absent flag.
    case ID_MENU_HANDLEVIDEOSYN: ToggleClearAbsent(); break;
    case ID_MENU_CHATS: ToggleChat(); break;
    case ID_MENU_FULLSC: ToggleFullScreenLayout(); break;
    case ID_MULTI_VIDEO1:
    case ID_MULTI_VIDEO_AUTO:
    case ID_MULTI_WB:
    case ID_MULTI_SCREEN:
    // The five output commands reach OnOutputCommand with their id unchanged, which tells it the
    // mode.
    case ID_MULTI_MEDIA: OnOutputCommand(id); break;
    case ID_TAB_USERLIST:
    case ID_TAB_FILELIST: OnTabCommand(static_cast<int>(id)); break;
    default: WriteTrace("QDlgMain::OnCommand unknown id %u\n", id); break;
    }
}

void QDlgMain::SwitchLanguage(const std::string& name)
{
    // The current language is read from the language file's [Language] section, with an empty
    // default when the key is missing.
    const std::string current = qv::IniFile::GetString("Language", "Language", "", g_strLangFile);
    if (name == current)
        return;
    // A language without a file would be stored and then found nowhere at the next start.
    bool offered = false;
    // Every language file found is listed; offered becomes true when any of them carries the
    // requested name.
    for (const auto& [fileLanguage, path] : EnumLanguageFiles(g_strAppDir + "Language/"))
        offered = offered || fileLanguage == name;
    if (!offered) {
        WriteTrace("QDlgMain::SwitchLanguage no language file for %s\n", name.c_str());
        return;
    }
    // This call comes first because all the texts reloaded below are loaded after it.
    FollowInterfaceLanguage(SelectLanguageFile(name));
    for (CTabButton* tab : {m_pTabUserList.data(), m_pTabFileList.data()}) {
        if (tab == nullptr)
            continue;
        // Each tab picks its string id by checking whether it is the member-list tab.
        tab->SetText(LoadLangString(tab == m_pTabUserList ? "IDS_USERLIST" : "IDS_FILELIST").c_str());
        tab->update();
    }
    LocalizeDialog(this, kDialogId);
    // A notice still sliding out was said in the old language: it ends with it.
    if (m_pPromptHolder)
        m_pPromptHolder->Close(nullptr);
    // The title and the tray tooltip both show the client name; the tooltip is set only while a
    // tray icon exists.
    const QString programName = QString::fromStdString(g_clientSettings.ClientName());
    setWindowTitle(programName);
    if (m_pTrayIcon)
        m_pTrayIcon->setToolTip(programName);
    RelocalizePanels();
    // Windows this one does not own (the about box) hear of the switch as every Qt window
    // does of a new translation, also when the toolkit's own translation stays as it was.
    QEvent change(QEvent::LanguageChange);
    QCoreApplication::sendEvent(QCoreApplication::instance(), &change);
}

void QDlgMain::RelocalizePanels()
{
    // Panels that were never created or are already ended are null here and are skipped.
    CPanelWindow* const order[] = {m_pDlgChat.data(),         m_pDlgControl.data(),      m_pDlgDevice.data(),
                                   m_pLayoutPopup.data(),     m_pDlgInfoBar.data(),      m_pDlgUserList.data(),
                                   m_pDlgFileList.data(),     m_pDlgWhiteBoard.data(),   m_pDlgMediaShare.data(),
                                   m_pDlgFileTransfer.data(), m_pDlgRoomTransfer.data(), m_pDlgRemoteControl.data()};
    for (CPanelWindow* panel : order)
        if (panel)
            panel->UpdateLanguage();
}

void QDlgMain::SwitchSkin(int index)
{
    // Asking for the current skin returns before anything is written or repainted.
    if (index == g_SkinInfo.nSkinIndex)
        return;
    // The index is stored as decimal text under [Skins] skin before the skin is loaded and
    // applied.
    qv::IniFile::WriteString("Skins", "skin", std::to_string(index).c_str(), g_strConfigIni);
    ApplySkin();
}

void QDlgMain::ApplySkin()
{
    LoadSkin();
    // The helper skips null panels, so panels that are missing are simply left out.
    auto reskin = [](std::initializer_list<CPanelWindow*> panels) {
        for (CPanelWindow* panel : panels)
            if (panel)
                panel->UpdateSkin();
    };
    reskin({m_pDlgControl.data(), m_pDlgInfoBar.data()});
    for (CTabButton* tab : {m_pTabUserList.data(), m_pTabFileList.data()})
        if (tab)
            tab->update();
    reskin({m_pDlgChat.data(), m_pDlgAudio.data(), m_pLayoutPopup.data(), m_pOnlinePopup.data(), m_pDlgUserList.data(),
            m_pDlgDevice.data(), m_pDlgFileTransfer.data(), m_pDlgMediaShare.data(), m_pDlgFileList.data()});
    // Video windows repaint through their own ReloadSkin rather than UpdateSkin.
    for (Qdlgbase* window : m_pVideoWnd)
        if (window)
            window->ReloadSkin();
    reskin({m_pDlgWhiteBoard.data()});
    // The main window repaints itself last, after every child has the new skin.
    update();
}

void QDlgMain::SetFolderOpener(FolderOpener opener)
{
    // Passing an empty function puts the default xdg-open path back.
    FolderOpenerSlot() = std::move(opener);
}

bool QDlgMain::OpenFolder(const std::string& folder)
{
    // An empty path opens nothing and returns false.
    if (folder.empty())
        return false;
    // A test opener that is set replaces xdg-open, and its result is returned as it is.
    if (const FolderOpener& opener = FolderOpenerSlot())
        return opener(folder);
    // The path is one argument: no shell ever reads it.
    return QProcess::startDetached(QStringLiteral("xdg-open"), {QString::fromStdString(folder)});
}
