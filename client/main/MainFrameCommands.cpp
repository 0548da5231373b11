// The main frame's commands: the conference requests of the menus (speech, presenter,
// chair, locking, removal, room flags), sharing, recording and the device settings. The
// window's own commands go on to QDlgMain::OnCommand.

#include <openssl/crypto.h>

#include <cstring>

#include "client/panels/ClientMessage.h"
#include "client/panels/ClientSettings.h"
#include "client/main/MainFrame.h"
#include "client/main/ControlPanelHost.h"
#include "client/panels/CommandIds.h"
#include "client/panels/DlgAppOption.h"
#include "client/panels/DlgApplyChair.h"
#include "client/panels/DlgCreatePCGroup.h"
#include "client/panels/DlgInfoBar.h"
#include "client/panels/DlgManagePCGroup.h"
#include "client/panels/DlgRecordList.h"
#include "client/main/PCGroupFrameHost.h"
#include "client/video/LayoutState.h"
#include "common/LangText.h"

// Each menu id leads to one call or one short sequence. Both the speak and the unspeak items go to
// the same RequestSpeek call, so the id alone does not pick a direction.
void QMainFrame::OnCommand(UINT id, UINT code)
{
    switch (id) {
    case ID_MENU_OPTION: m_devices->ShowDeviceParam(GetMyUserID()); break;
    case ID_MENU_SPEAKER:
    case ID_MENU_UNSPEAKER: RequestSpeek(); break;
    case ID_MENU_PRE: ObtainLeading(); break;
    case ID_MENU_UNPRE: Abandonleading(); break;
    case ID_MENU_CHAIR: ApplyForChair(); break;
    case ID_MENU_UNCHAIR: AbandonChair(); break;
    case ID_LOCKCONF: LockConf(); break;
    case ID_UNLOCKCONF: UnlockConf(); break;
    case ID_MENU_KICK: KickClickedMember(); break;
    case ID_MENU_SILENCE: m_room.StopAllSpeech(); break;
    case ID_MENU_RECORD: m_pRecord->StartRecordConf(); break;
    case ID_MENU_UNRECORD: m_pRecord->StopRecordConf(); break;
    case ID_MENU_UPLOAD: m_pControlPanelHost->UploadDocument(); break;
    // The main display is switched to the screen view before the broadcast starts. Stopping
    // returns the display to the whiteboard before the broadcast ends.
    case ID_MENU_STARTSCREEN:
        SetMainDisplay(kShowScreenShare);
        m_pScreenShare->StartScreenBroadcast();
        break;
    case ID_MENU_STOPSCREEN:
        SetMainDisplay(kShowWhiteboard);
        m_pScreenShare->StopScreenBroadcast();
        break;
    case ID_MENU_STARTMEDIA:
        // The display moves to the media view only when StartMediaShare reports success, so a
        // failed start leaves the current view in place.
        if (m_pMediaShare->StartMediaShare())
            SetMainDisplay(kShowMediaShare);
        break;
    case ID_MENU_STOPMEDIA:
        SetMainDisplay(kShowWhiteboard);
        m_pMediaShare->StopMediaShare();
        break;
    case ID_MENU_NOTSYNC: ToggleLayoutFollow(); break;
    // The allow items set the room flag to 1 and the forbid items set it to 0, for both recording
    // and chat.
    case ID_MENU_RECOED: SetRecordFlag(1); break;
    case ID_MENU_FORBID_RECORD: SetRecordFlag(0); break;
    case ID_MENU_WORD_CHAT: SetChatFlag(1); break;
    case ID_MENU_FORBID_WORD_CHAT: SetChatFlag(0); break;
    case ID_MENU_HORSELAMP: m_chat->EditMarquee(); break;
    case ID_MENU_RP: {
        // The option dialog gets the settings, the ini path and a callback, so a changed cycle
        // interval reaches this frame through SetCycleInterval while the dialog is open.
        CDlgAppOption dialog(
            g_clientSettings, g_strProgramIni, [this](DWORD milliseconds) { SetCycleInterval(milliseconds); }, this);
        dialog.DoModal();
        break;
    }
    case ID_MENU_OPENXP: {
        CDlgRecordList dialog(g_clientSettings.recordPath, this);
        dialog.DoModal();
        break;
    }
    case ID_MENU_CREATE_PC: CreatePCGroup(); break;
    case ID_MENU_MANAGE_PC: ManagePCGroups(); break;
    default: QDlgMain::OnCommand(id, code); break;
    }
}

// Nothing is sent unless the dialog ends with OK. An empty password, or one longer than
// kMaxPasswordBytes, quietly sends no request. A password of exactly kMaxPasswordBytes bytes fills
// the buffer and still leaves its last byte 0.
void QMainFrame::ApplyForChair()
{
    CDlgApplyChair dialog(this);
    if (dialog.DoModal() != IDOK)
        return;
    // The request's field: every byte may be text, the one after it stays 0.
    char field[CDlgApplyChair::kMaxPasswordBytes + 1] = {};
    const std::string& password = dialog.PasswordBytes();
    if (!password.empty() && password.size() <= CDlgApplyChair::kMaxPasswordBytes) {
        std::memcpy(field, password.data(), password.size());
        ObtainChair(field);
    }
    // The buffer and the dialog's copy are wiped after OK whether or not a request went out.
    // OPENSSL_cleanse is used because a plain memset just before the buffer leaves scope may be
    // removed by the optimiser.
    OPENSSL_cleanse(field, sizeof(field));
    dialog.WipePassword();
}

void QMainFrame::KickClickedMember()
{
    const WORD userId = GetClickedUser(nullptr);
    // A 0 from GetClickedUser means no member is clicked, and the command does nothing.
    if (userId == 0)
        return;
    const std::string text = FormatLang(LoadLangString("IDS_MES15"), {UserName(userId)});
    // The question names the member, and only IDOK goes on to KickUser.
    if (ShowClientQuestion(LoadLangString("IDS_MES6"), text, this) == IDOK)
        KickUser(userId, 5, "");
}

void QMainFrame::CreatePCGroup()
{
    // The host wraps this frame for the dialog and lives only as long as the modal run.
    CPCGroupFrameHost host(*this);
    CDlgCreatePCGroup dialog(host, this);
    dialog.DoModal();
}

void QMainFrame::ManagePCGroups()
{
    // m_pDlgManagePCGroup points at the stack dialog only while DoModal runs. A second request
    // during that time returns at once, and the pointer is cleared afterwards so it never outlives
    // the dialog.
    if (m_pDlgManagePCGroup)
        return;
    CPCGroupFrameHost host(*this);
    CDlgManagePCGroup dialog(host, this);
    m_pDlgManagePCGroup = &dialog;
    dialog.DoModal();
    m_pDlgManagePCGroup = nullptr;
}
