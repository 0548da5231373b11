#include "client/main/MainFrame.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QProcess>
#include <algorithm>
#include <array>
#include <cstring>
#include <unistd.h>
#include <vector>

#include "client/main/ClientMessage.h"
#include "client/main/ClientSettings.h"
#include "client/panels/DlgAudioPanel.h"
#include "client/panels/DlgChat.h"
#include "client/panels/DlgControlPanel.h"
#include "client/panels/DlgDevice.h"
#include "client/panels/DlgFileList.h"
#include "client/panels/DlgFileTransfer.h"
#include "client/panels/DlgInfoBar.h"
#include "client/panels/DlgMediaShare.h"
#include "client/panels/DlgPromptPopup.h"
#include "client/panels/DlgRemoteControl.h"
#include "client/panels/DlgScreenShare.h"
#include "client/panels/DlgUserList.h"
#include "client/panels/DlgUserOnlinePopup.h"
#include "client/panels/DlgWhiteBoard.h"
#include "client/panels/Qdlgbase.h"
#include "common/LangText.h"
#include "common/TraceLog.h"
#include "media/control/QVMedia.h"
#include "platform/Clock.h"
#include "platform/Paths.h"
#include "platform/Process.h"
#include "platform/TextCodec.h"

namespace {

QMainFrame* s_instance = nullptr;

std::string Lang(const char* key) { return LoadLangString(key); }

std::string EscapePercent(const std::string& text)
{
    std::string out;
    for (char c : text) {
        out.push_back(c);
        if (c == '%')
            out.push_back('%');
    }
    return out;
}

std::string Field(const char* text, std::size_t size) { return qv::ReadGbkField(text, size); }

bool IsWordByte(char c)
{
    const auto b = static_cast<unsigned char>(c);
    return b > ' ' && b < 0x80;
}

// Two language texts in a row: words of a spaced script get a blank between them (the
// language file keeps no trailing blank), Chinese texts run on.
std::string JoinTexts(const std::string& first, const std::string& second)
{
    if (!first.empty() && !second.empty() && IsWordByte(first.back()) && IsWordByte(second.front()))
        return first + " " + second;
    return first + second;
}

template <typename T>
T ReadAt(const BYTE* data, std::size_t offset)
{
    T value;
    std::memcpy(&value, data + offset, sizeof(T));
    return value;
}

// The body of TD_SCREEN_BROADCAST and TD_MEDIA_SHARE: state, 0, user id, password.
std::array<BYTE, 8> Announcement(BYTE state, WORD userId, DWORD password)
{
    std::array<BYTE, 8> body{state, 0};
    std::memcpy(body.data() + 2, &userId, 2);
    std::memcpy(body.data() + 4, &password, 4);
    return body;
}

ST_PRIVATE_GROUP_INFO GroupInfo(const BYTE* privateData)
{
    ST_PRIVATE_GROUP_INFO info{};
    if (privateData)
        std::memcpy(&info, privateData, sizeof(info));
    return info;
}

}  // namespace

std::string FormatLang(const std::string& format, std::initializer_list<std::string> args)
{
    std::string out;
    auto next = args.begin();
    for (std::size_t i = 0; i < format.size(); ++i) {
        if (format[i] != '%' || i + 1 >= format.size()) {
            out.push_back(format[i]);
            continue;
        }
        const char kind = format[i + 1];
        if (kind == '%') {
            out.push_back('%');
            ++i;
        } else if (kind == 's' || kind == 'd' || kind == 'u' || kind == 'x') {
            if (next != args.end())
                out += *next++;
            ++i;
        } else {
            out.push_back('%');
        }
    }
    return out;
}

QMainFrame* QMainFrame::Instance()
{
    return s_instance;
}

QMainFrame::QMainFrame(QWidget* parent) : QDlgMain(parent)
{
    s_instance = this;
    m_strRoomhop = qv::GetExeDir() + "Roomhop";
    m_pMediaControl[0] = QVMedia_CreateMediaControl(0);
    m_pMainMediaControl = m_pMediaControl[0];
    if (m_pMainMediaControl)
        m_pMainMediaControl->SetNotify(static_cast<IConfMediaNotify*>(this));
}

QMainFrame::~QMainFrame()
{
    Release();
    if (s_instance == this)
        s_instance = nullptr;
}

// ---------------------------------------------------------------- helpers

std::string QMainFrame::UserName(WORD userId)
{
    if (m_pUserManager == nullptr)
        return std::string();
    const int length = m_pUserManager->GetUserName(userId, m_szUserName, sizeof(m_szUserName));
    return length > 0 ? std::string(m_szUserName) : std::string();
}

void QMainFrame::ShowStatusText(const std::string& text)
{
    if (m_pDlgChat)
        m_pDlgChat->AddSystemMessage(text.c_str());
    WriteTrace("%s\n", text.c_str());
}

void QMainFrame::ShowRetriedStatus(bool ok, const char* okKey, const char* failKey, int& failures)
{
    // The engine retries on its own every few seconds; a line per attempt would bury the chat.
    if (ok) {
        ShowStatusText(failures > 0 ? FormatLang(Lang("IDS_RECOVERED"), {Lang(okKey)}) : Lang(okKey));
        failures = 0;
    } else if (failures++ == 0) {
        ShowStatusText(FormatLang(Lang("IDS_KEEPRETRYING"), {Lang(failKey)}));
    } else {
        WriteTrace("%s (%d)\n", Lang(failKey).c_str(), failures);
    }
}

void QMainFrame::ShowStatusAndPrompt(const std::string& text)
{
    ShowStatusText(text);
    ShowPrompt(text);
}

std::string QMainFrame::UserFormat(const char* keyA, const char* keyB, const char* keyC)
{
    std::string format = EscapePercent(Lang(keyA)) + " %s(%d) " + EscapePercent(Lang(keyB));
    if (keyC)
        format.append(":").append(EscapePercent(Lang(keyC)));
    return format;
}

void QMainFrame::ShowUserStatusText(const std::string& format, WORD mediaId)
{
    const std::string name = UserName(static_cast<WORD>(mediaId & ~3u));
    if (name.empty())
        return;
    ShowStatusText(FormatLang(format, {name, std::to_string(mediaId)}));
}

void QMainFrame::ShowUserLine(const char* keyA, WORD mediaId, const char* keyB, const char* keyC)
{
    ShowUserStatusText(UserFormat(keyA, keyB, keyC), mediaId);
}

int QMainFrame::ShowMessageBox(const std::string& titleKey, const std::string& textKey, int seconds)
{
    return ShowClientMessage(Lang(titleKey.c_str()), Lang(textKey.c_str()), seconds, this);
}

BYTE QMainFrame::OwnUserType()
{
    if (const ST_USER_INFO* own = FindUser(GetMyUserID()))
        return own->bUserType;
    return GetMyUserType();
}

BOOL QMainFrame::HasManageRight() const
{
    if (m_pConfInfo == nullptr)
        return FALSE;
    auto* self = const_cast<QMainFrame*>(this);
    return m_pConfInfo->bConfMode == 0 || self->GetMyLeadingStatus() == 2 || self->OwnUserType() == 0;
}

BOOL QMainFrame::IsLayoutPresenter() const
{
    auto* self = const_cast<QMainFrame*>(this);
    return m_pConfInfo && m_pConfInfo->bConfMode == 1 && self->GetMyLeadingStatus() == 2;
}

BOOL QMainFrame::IsPresenterOrChair() const
{
    auto* self = const_cast<QMainFrame*>(this);
    return self->GetMyLeadingStatus() == 2 || self->OwnUserType() == 0;
}

BOOL QMainFrame::IsOwnPresenter()
{
    ST_USER_INFO own{};
    GetMyUserInfo(&own);
    return own.bLeadingStatus == 2;
}

IConfMediaControl* QMainFrame::GetMediaControl(WORD mediaId) const
{
    const WORD own = GetMyUserID();
    if (own != 0 && mediaId >= own && mediaId < own + 4)
        return m_pMediaControl[mediaId % 4];
    return m_pMainMediaControl;
}

int QMainFrame::GetMediaName(WORD mediaId, char* buffer, int size)
{
    if (buffer == nullptr || size <= 0)
        return 0;
    std::string name = UserName(static_cast<WORD>(mediaId & ~3u));
    if (mediaId % 4 != 0)
        name.append("-").append(std::to_string(mediaId % 4 + 1));
    std::snprintf(buffer, static_cast<std::size_t>(size), "%s", name.c_str());
    return static_cast<int>(std::strlen(buffer));
}

WORD QMainFrame::GetClickedUser(int* row) const
{
    return m_pDlgUserList ? m_pDlgUserList->GetClickedUser(row) : 0;
}

BOOL QMainFrame::IsVideoBroadcast(WORD mediaId) const
{
    return m_pDlgUserList ? m_pDlgUserList->IsVideoBroadcast(mediaId) : FALSE;
}

void QMainFrame::SetCycleInterval(DWORD milliseconds)
{
    m_videoCycle.SetInterval(milliseconds);
}

void QMainFrame::SetSpeakParam(WORD userId, DWORD value)
{
    if (m_pUserManager == nullptr)
        return;
    m_pUserManager->Lock();
    if (ST_USER_INFO* user = m_pUserManager->FindUser(userId))
        std::memcpy(user->reserved, &value, sizeof(value));
    m_pUserManager->Unlock();
}

DWORD QMainFrame::SpeakParam(const ST_USER_INFO& user) const
{
    DWORD value;
    std::memcpy(&value, user.reserved, sizeof(value));
    return value;
}

DWORD QMainFrame::GroupOf(const BYTE* privateData)
{
    return GroupInfo(privateData).dwGroupID;
}

DWORD QMainFrame::PrevGroupOf(const BYTE* privateData)
{
    return GroupInfo(privateData).dwPrevGroupID;
}

void QMainFrame::Post(UINT code, LPARAM argument)
{
    PostWindowMessage(this, WM_CONF_EVENT, code, argument);
}

// ---------------------------------------------------------------- lifecycle

void QMainFrame::OnPanelsCreated()
{
    if (m_pDlgChat) {
        m_pDlgChat->SetConfCommand(this);
        m_pDlgChat->SetUserManager(m_pUserManager);
    }
    if (m_pDlgDevice) {
        m_pDlgDevice->SetConfCommand(this);
        m_pDlgDevice->SetMainFrame(this);
    }
    if (m_pDlgMediaShare)
        m_pDlgMediaShare->SetMainFrame(this);
    if (m_pDlgControl)
        m_pDlgControl->SetConfCommand(this);
    Init();
    char marquee[260] = {};
    const int length = GetMarqueeText(marquee, sizeof(marquee) - 1);
    if (length > 0 && m_pDlgInfoBar)
        m_pDlgInfoBar->SetMarqueeText(qv::GbkToUtf8(std::string(marquee, static_cast<std::size_t>(length))));
}

int QMainFrame::Init()
{
    if (m_pDlgDevice)
        m_pDlgDevice->m_dwUserID = GetMyUserID();
    const std::string confName = m_pConfInfo ? Field(m_pConfInfo->szConfName, sizeof(m_pConfInfo->szConfName)) : "";
    if (m_pDlgInfoBar) {
        m_pDlgInfoBar->SetConfName(confName);
        m_pDlgInfoBar->SetUserCount(m_pUserManager ? m_pUserManager->GetUserCount() : 0);
    }
    WriteTrace("QMainFrame::Init 8\n");
    if (m_pDlgControl) {
        m_pDlgControl->SetConfName(confName);
        m_pDlgControl->SetConfMode(m_pConfInfo ? m_pConfInfo->bConfMode : 0);
        m_pDlgControl->SetLeadingStatus(GetMyLeadingStatus());
        m_pDlgControl->SetUserType(OwnUserType());
    }
    if (m_pDlgUserList)
        m_pDlgUserList->SetOwner(GetMyUserID(), this);
    if (m_pUserManager)
        m_pUserManager->SetNotify(this);
    if (m_pConfManager)
        m_pConfManager->SetNotify(this);
    ST_USER_INFO* users = nullptr;
    const int count = GetUserArray(&users);
    WriteTrace("当前有 %d 个用户!\n", count);
    for (int i = 0; i < count; ++i) {
        if (m_pDlgUserList)
            m_pDlgUserList->AddUser(&users[i]);
        if (m_pDlgChat)
            m_pDlgChat->AddUser(&users[i]);
    }
    delete[] users;
    SetTimer(kPollTimer, 50);
    CreateSharePanels();
    if (m_pConfInfo && m_pConfInfo->bConfMode == 1 && GetMyLeadingStatus() != 2)
        SetEditRight(FALSE, FALSE);
    else
        SetEditRight(TRUE, FALSE);
    if (m_pConfInfo)
        ShowStatusText(FormatLang(Lang("IDS_LOGINWHICHSERVER"),
                                  {Field(m_pConfInfo->szAVServerIP, sizeof(m_pConfInfo->szAVServerIP))}));
    WriteTrace("QMainFrame::Init 10\n");
    return 0;
}

void QMainFrame::CreateSharePanels()
{
    if (m_pDlgWhiteBoard == nullptr) {
        m_pDlgWhiteBoard = new CDlgWhiteBoard(this);
        m_pDlgWhiteBoard->SetNotify(this);
        SetWhiteboardWnd(m_pDlgWhiteBoard);
    }
    if (m_pDlgFileList == nullptr) {
        m_pDlgFileList = new CDlgFileList(m_pConfInfo ? m_pConfInfo->dwConfeID : 0, this);
        m_pDlgFileList->SetNotify(this);
        if (m_pDlgWhiteBoard)
            m_pDlgFileList->SetFileTrsMgr(m_pDlgWhiteBoard->GetFileTrsMgr());
        SetDocListWnd(m_pDlgFileList);
        m_pDlgFileList->hide();
    }
}

void QMainFrame::SetEditRight(BOOL edit, BOOL refresh)
{
    if (m_pDlgFileList)
        m_pDlgFileList->EnableEdit(edit, refresh);
    if (m_pDlgWhiteBoard)
        m_pDlgWhiteBoard->EnableDraw(edit);
}

void QMainFrame::InitEx()
{
    if (m_bHasRelease)
        return;
    WriteTrace("QMainFrame::InitEx RCLogin Begin %u \n", qv::GetTickCount());
    RCLogin();
    WriteTrace("QMainFrame::InitEx RCLogin End %u \n", qv::GetTickCount());
    WriteTrace("QMainFrame::InitEx MediaInit Begin %u \n", qv::GetTickCount());
    MediaInit();
    WriteTrace("QMainFrame::InitEx MediaInit End %u \n", qv::GetTickCount());
    WriteTrace("QMainFrame::InitEx WBLogin Begin %u \n", qv::GetTickCount());
    WBLogin();
    WriteTrace("QMainFrame::InitEx WBLogin End %u \n", qv::GetTickCount());
    MediaStreamLogin();
}

void QMainFrame::RCLogin()
{
    if (m_pConfInfo == nullptr)
        return;
    const std::string address = Field(m_pConfInfo->szScreenServerIP, sizeof(m_pConfInfo->szScreenServerIP));
    if (m_pDlgScreenShare)
        m_pDlgScreenShare->Login(address.c_str(), m_pConfInfo->szScreenServerPort, GetMyUserID(),
                                 m_pConfInfo->dwScreenPassword, this);
    if (m_pDlgRemoteControl)
        m_pDlgRemoteControl->SetServer(address.c_str(), m_pConfInfo->szScreenServerPort, GetMyUserID(),
                                       m_pConfInfo->dwScreenPassword);
}

void QMainFrame::WBLogin()
{
    if (m_pDlgWhiteBoard == nullptr || m_pConfInfo == nullptr)
        return;
    const std::string address = Field(m_pConfInfo->szWBServerIP, sizeof(m_pConfInfo->szWBServerIP));
    const DWORD value = ReadAt<DWORD>(reinterpret_cast<const BYTE*>(m_pConfInfo), 70);
    m_pDlgWhiteBoard->Login(address.c_str(), m_pConfInfo->wWBServerPort, m_pConfInfo->dwConfeID, value,
                            m_pConfInfo->dwWBPassword);
}

void QMainFrame::MediaStreamLogin()
{
    if (m_pDlgMediaShare == nullptr || m_pConfInfo == nullptr)
        return;
    const std::string address = Field(m_pConfInfo->szMediaServerIP, sizeof(m_pConfInfo->szMediaServerIP));
    m_pDlgMediaShare->LoginMediaServer(address.c_str(), m_pConfInfo->wMediaServerPort, GetMyUserID(),
                                       m_pConfInfo->dwMediaPassword, this);
}

BOOL QMainFrame::MediaInit()
{
    WriteTrace("QMainFrame::MediaInit 1\n");
    const int cameras = QVMedia_Video_GetDevicesCount();
    for (int i = 1; i < cameras && i < 4; ++i) {
        m_pMediaControl[i] = QVMedia_CreateMediaControl(1);
        if (m_pMediaControl[i])
            m_pMediaControl[i]->SetNotify(static_cast<IConfMediaNotify*>(this));
    }
    if (m_pMainMediaControl == nullptr) {
        ShowStatusText(Lang("IDS_MULTIERROR"));
        return FALSE;
    }
    if (m_pDlgDevice)
        m_pDlgDevice->SetMediaControls(m_pMediaControl);
    WriteTrace("QMainFrame::MediaInit 2\n");
    m_pAudioStream = m_pMainMediaControl->GetAudioStream();
    m_pVideoLocalStream = m_pMainMediaControl->GetVideoLocalStream();
    BOOL audioOk = FALSE, videoOk = FALSE;
    if (m_pDlgDevice)
        m_pDlgDevice->StartAVCapture(&audioOk, &videoOk);
    if (audioOk)
        ShowStatusText(Lang("IDS_AUDIOOK"));
    else
        ShowMessageBox("IDS_ERROR", "IDS_AUDIOINERROR", 5);
    if (videoOk)
        ShowStatusText(Lang("IDS_VIDEOOK"));
    else if (cameras > 0)
        ShowMessageBox("IDS_ERROR", "IDS_VIDEOERROR", 5);
    else
        ShowStatusText(Lang("IDS_NOVIDEO"));
    WriteTrace("QMainFrame::MediaInit 11\n");
    // A message box above runs its own loop: the window may have been released meanwhile.
    if (m_bHasRelease || m_pConfInfo == nullptr || m_pMainMediaControl == nullptr)
        return FALSE;
    const std::string address = Field(m_pConfInfo->szAVServerIP, sizeof(m_pConfInfo->szAVServerIP));
    const WORD own = GetMyUserID();
    m_pMainMediaControl->LoginMediaServer(own, address.c_str(), m_pConfInfo->wAVServerPort,
                                          m_pConfInfo->dwAVPassword);
    m_pMainMediaControl->SetTcpRelay(g_clientSettings.useTcp);
    for (int i = 1; i < cameras && i < 4; ++i) {
        if (m_pMediaControl[i] == nullptr)
            continue;
        m_pMediaControl[i]->LoginMediaServer(static_cast<WORD>(own + i), address.c_str(),
                                             m_pConfInfo->wAVServerPort, m_pConfInfo->dwAVPassword);
        m_pMediaControl[i]->SetTcpRelay(g_clientSettings.useTcp);
    }
    if (m_pDlgAudio)
        m_pDlgAudio->SetAudioStream(m_pAudioStream);
    WriteTrace("QMainFrame::MediaInit 12\n");
    return TRUE;
}

void QMainFrame::MediaRelease()
{
    WriteTrace("QMainFrame::MediaRelease 0,%u\n", qv::GetTickCount());
    if (m_pDlgDevice)
        m_pDlgDevice->StopAVCapture();
    if (m_pDlgAudio)
        m_pDlgAudio->SetAudioStream(nullptr);
    WriteTrace("QMainFrame::MediaRelease 1,%u\n", qv::GetTickCount());
    m_pAudioStream = nullptr;
    m_pVideoLocalStream = nullptr;
    m_pMainMediaControl = nullptr;
    for (int i = 0; i < 4; ++i) {
        if (m_pMediaControl[i] == nullptr)
            continue;
        m_pMediaControl[i]->LogoutMediaServer();
        QVMedia_DestroyMediaControl(m_pMediaControl[i]);
        m_pMediaControl[i] = nullptr;
        WriteTrace("QMainFrame::MediaRelease 2 i=%d\n", i);
    }
    WriteTrace("QMainFrame::MediaRelease 3,%u\n", qv::GetTickCount());
}

void QMainFrame::DoOnTime()
{
    if (m_pConfManager == nullptr || m_bInPoll)
        return;
    // A busy room never goes quiet for a whole receive limit: after kPollBudgetMs of
    // dispatching the tick ends and the rest waits in the transport for the next one.
    int result = 0;
    m_bInPoll = true;
    const std::uint32_t start = qv::GetTickCount();
    do {
        result = m_pConfManager->PollRecv();
    } while (result > 0 && !m_bConfReleasePending && m_pConfManager != nullptr &&
             qv::GetTickCount() - start < kPollBudgetMs);
    m_bInPoll = false;
    if (m_bConfReleasePending) {
        // A sink released the conference while the manager was dispatching.
        m_bConfReleasePending = false;
        ConfRelease();
        return;
    }
    if (result >= 0)
        return;
    KillTimer(kPollTimer);
    WriteTrace("QMainFrame::DoOnTime 1 nRet = %d\n", result);
    Release();
    WriteTrace("QMainFrame::DoOnTime 2\n");
    m_bQuitting = TRUE;
    if (!m_bKicked)
        ShowMessageBox("IDS_ERROR", "IDS_DISCONNECT", 0);
    WriteTrace("QMainFrame::DoOnTime 4\n");
    PostWindowMessage(this, WM_CLOSE, 0, 0);
}

void QMainFrame::Release()
{
    KillTimer(kPollTimer);
    if (m_bHasRelease) {
        WriteTrace("QMainFrame::Release m_hasRelease 12%u\n", qv::GetTickCount());
        return;
    }
    m_bHasRelease = TRUE;
    KillTimer(kInitExTimer);
    WriteTrace("QMainFrame::Release StopScreenBroadcast %u\n", qv::GetTickCount());
    StopScreenBroadcast();
    WriteTrace("QMainFrame::Release %u\n", qv::GetTickCount());
    StopRecordConf();
    WriteTrace("QMainFrame::Release 0,%u\n", qv::GetTickCount());
    LogOutConf();
    WriteTrace("QMainFrame::Release 1,%u\n", qv::GetTickCount());
    ReleaseAllVideo();
    WriteTrace("QMainFrame::Release 2 %u\n", qv::GetTickCount());
    m_videoCycle.Stop();
    WriteTrace("QMainFrame::Release 3,%u\n", qv::GetTickCount());
    if (m_pDlgInfoBar)
        m_pDlgInfoBar->KillTimers();
    if (m_pDlgAudio)
        m_pDlgAudio->KillTimer();
    WriteTrace("QMainFrame::Release 4,%u\n", qv::GetTickCount());
    ScreenShareLogout();
    WriteTrace("QMainFrame::Release 5,%u\n", qv::GetTickCount());
    if (m_pDlgRemoteControl)
        m_pDlgRemoteControl->EndSession();
    WriteTrace("QMainFrame::Release 5-1,%u\n", qv::GetTickCount());
    WBRelease();
    WriteTrace("QMainFrame::Release 6,%u\n", qv::GetTickCount());
    MediaRelease();
    WriteTrace("QMainFrame::Release 7,%u\n", qv::GetTickCount());
    CloseWindows();
    WriteTrace("QMainFrame::Release 8%u\n", qv::GetTickCount());
    if (m_bInPoll)
        m_bConfReleasePending = true;
    else
        ConfRelease();
    WriteTrace("QMainFrame::Release 9,%u\n", qv::GetTickCount());
    MediaStreamLogout();
    WriteTrace("QMainFrame::Release 10,%u\n", qv::GetTickCount());
    hide();
    WriteTrace("QMainFrame::Release 11,%u\n", qv::GetTickCount());
}

void QMainFrame::ScreenShareLogout()
{
    if (m_pDlgScreenShare)
        m_pDlgScreenShare->Logout();
}

void QMainFrame::WBRelease()
{
    WriteTrace("QMainFrame::WBRelease 1\n");
    if (m_pDlgWhiteBoard)
        m_pDlgWhiteBoard->Logout();
    WriteTrace("QMainFrame::WBRelease 2\n");
    delete m_pDlgWhiteBoard;
    m_pDlgWhiteBoard = nullptr;
    m_pWhiteboardWnd = nullptr;
    WriteTrace("QMainFrame::WBRelease 3\n");
    delete m_pDlgFileList;
    m_pDlgFileList = nullptr;
    m_pDocListWnd = nullptr;
    WriteTrace("QMainFrame::WBRelease 4\n");
}

void QMainFrame::MediaStreamLogout()
{
    if (m_pDlgMediaShare)
        m_pDlgMediaShare->LogoutMediaServer();
}

int QMainFrame::StopRecordConf()
{
    return 1;
}

// ---------------------------------------------------------------- video

BOOL QMainFrame::MediaVideoRecv(WORD mediaId, DWORD receiveTag)
{
    WriteTrace("QMainFrame::MediaVideoRecv 1\r\n");
    const int k = mediaId % 4;
    const WORD member = static_cast<WORD>(mediaId - k);
    Qdlgbase* window = AssignVideoWindow(mediaId, receiveTag);
    m_videoCycle.RemoveCandidate(mediaId);
    const WORD own = GetMyUserID();
    IConfMediaControl* control = nullptr;
    if (own != 0 && mediaId >= own && mediaId < own + 4) {
        control = m_pMediaControl[k];
        if (control == nullptr)
            return TRUE;
    } else {
        control = m_pMainMediaControl;
        if (control == nullptr) {
            WriteTrace("QMainFrame::MediaVideoRecv 7\r\n");
            return FALSE;
        }
    }
    WriteTrace("QMainFrame::MediaVideoRecv 2\r\n");
    control->StartRecvVideo(mediaId, receiveTag, reinterpret_cast<std::uintptr_t>(this), window,
                            WM_VIDEO_FIRST_PICTURE);
    WriteTrace("QMainFrame::MediaVideoRecv 3\r\n");
    IVideoView* view = control->GetVideoRemote(mediaId);
    WriteTrace("QMainFrame::MediaVideoRecv 4\r\n");
    std::string caption = UserName(member);
    if (k > 0)
        caption.append("-").append(std::to_string(k + 1));
    WriteTrace("QMainFrame::MediaVideoRecv 5\r\n");
    if (view)
        SetVideoView(mediaId, caption, view);
    else if (Qdlgbase* shown = FindVideoWindow(mediaId))
        shown->SetView(caption, nullptr);
    WriteTrace("QMainFrame::MediaVideoRecv 6\r\n");
    return TRUE;
}

void QMainFrame::MediaVideoStop(WORD mediaId)
{
    IConfMediaControl* control = GetMediaControl(mediaId);
    ReleaseVideoWindow(mediaId);
    m_videoCycle.AddCandidate(mediaId);
    if (control && mediaId != 0)
        control->StopRecvVideo(mediaId);
}

void QMainFrame::ReleaseAllVideo()
{
    for (Qdlgbase* window : m_pVideoWnd) {
        if (window == nullptr)
            continue;
        window->SetMemberID(0);
        MediaVideoStop(window->GetMemberID());
    }
}

void QMainFrame::SetLocalDevices(BYTE hasVideo, BYTE hasAudio, BYTE videoDevicesCount, BYTE videoDeviceIndex,
                                 BYTE audioDevicesCount, BYTE audioDeviceIndex)
{
    auto keep = [](BYTE value, BYTE cached) { return value == 255 ? cached : value; };
    hasAudio = keep(hasAudio, static_cast<BYTE>(m_bHasAudio));
    videoDevicesCount = keep(videoDevicesCount, m_bVideoDevicesCount);
    videoDeviceIndex = keep(videoDeviceIndex, m_bVideoDeviceIndex);
    audioDevicesCount = keep(audioDevicesCount, m_bAudioDevicesCount);
    audioDeviceIndex = keep(audioDeviceIndex, m_bAudioDeviceIndex);
    if (hasVideo == m_bHasVideo && hasAudio == m_bHasAudio && videoDevicesCount == m_bVideoDevicesCount &&
        videoDeviceIndex == m_bVideoDeviceIndex && audioDevicesCount == m_bAudioDevicesCount &&
        audioDeviceIndex == m_bAudioDeviceIndex)
        return;
    m_bHasVideo = hasVideo;
    m_bHasAudio = hasAudio;
    m_bVideoDevicesCount = videoDevicesCount;
    m_bVideoDeviceIndex = videoDeviceIndex;
    m_bAudioDevicesCount = audioDevicesCount;
    m_bAudioDeviceIndex = audioDeviceIndex;
    if (m_pDlgControl)
        m_pDlgControl->SetHasAudio(hasAudio);
    if (m_pDlgUserList)
        m_pDlgUserList->SetOwnDevices(hasVideo, hasAudio, videoDevicesCount, videoDeviceIndex, audioDevicesCount,
                                      audioDeviceIndex);
    UpdateDevice(hasVideo, hasAudio, videoDevicesCount, videoDeviceIndex, audioDevicesCount, audioDeviceIndex);
}

void QMainFrame::CameraControl(WORD mediaId, BYTE command)
{
    const WORD member = static_cast<WORD>(mediaId - mediaId % 4);
    const BYTE camera = static_cast<BYTE>(mediaId % 4);
    if (member == GetMyUserID()) {
        if (m_pDlgDevice)
            m_pDlgDevice->ControlCamera(camera, command);
        return;
    }
    const BYTE body[2] = {camera, command};
    if (m_pConfManager)
        m_pConfManager->TransmitData(member, TD_CAMERA_CONTROL, body, sizeof(body));
}

void QMainFrame::OnLeadingChanged(WORD userId, BYTE status)
{
    if (status != 2)
        SetEditRight(TRUE, FALSE);
    else if (userId == GetMyUserID())
        SetEditRight(TRUE, TRUE);
    else
        SetEditRight(FALSE, FALSE);
}

void QMainFrame::ToggleLayoutFollow()
{
    m_bLayoutFollowPaused = !m_bLayoutFollowPaused;
    if (!m_bLayoutFollowPaused)
        ApplyPendingLayout();
}

void QMainFrame::PostLayoutSync()
{
    Post(CE_LAYOUT_SYNC, 0);
}

// ---------------------------------------------------------------- event dispatch

void QMainFrame::OnConfEvent(UINT code, LPARAM argument)
{
    const int arg = static_cast<int>(argument);
    switch (code) {
    case CE_LOGIN_AVC:
        ShowRetriedStatus(arg != 0, "IDS_LOGINAVCOK", "IDS_LOGINAVCERROR", m_nAVLoginFailures);
        m_nAVLoginResult = arg;
        break;
    case CE_LOGIN_AVS: {
        m_bDataLinkReady = TRUE;
        ShowStatusText(Lang(arg ? "IDS_LOGINAVSOK" : "IDS_LOGINAVSERROR"));
        for (Qdlgbase* window : m_pVideoWnd)
            if (window)
                window->AttachVideo(m_pMainMediaControl);
        ST_USER_INFO* users = nullptr;
        const int count = GetUserArray(&users);
        const WORD own = GetMyUserID();
        const DWORD ownGroup = GroupOf(m_pMyPrivateData);
        for (int i = 0; i < count; ++i) {
            const ST_USER_INFO& user = users[i];
            if (user.wUserID == own)
                continue;
            if (user.bSpeekStatus == 2 && GroupOf(user.bPrivateData) == ownGroup) {
                if (m_pMainMediaControl)
                    m_pMainMediaControl->StartRecvAudio(user.wUserID, SpeakParam(user));
                WriteTrace("Add recv Audio %d\r\n", user.wUserID);
            }
            for (int k = 0; k < user.bVideoDevicesCount && k < 4; ++k) {
                if ((user.bVideoState & (1u << k)) == 0)
                    continue;
                const WORD mediaId = static_cast<WORD>(user.wUserID + k);
                if (MediaVideoRecv(mediaId, SpeakParam(user)) && m_pDlgUserList)
                    m_pDlgUserList->SetRecvVideo(mediaId, TRUE);
                WriteTrace("Add recv VideoBroadcast %d\r\n", user.wUserID);
            }
        }
        delete[] users;
        ApplyPendingLayout();
        break;
    }
    case CE_START_SEND_AUDIO:
    case CE_START_SEND_VIDEO:
    case CE_STOP_SEND_AUDIO:
    case CE_STOP_SEND_VIDEO: {
        const char* key = code == CE_START_SEND_AUDIO   ? "IDS_STARTSENDA"
                          : code == CE_START_SEND_VIDEO ? "IDS_STARTSENDV"
                          : code == CE_STOP_SEND_AUDIO  ? "IDS_STOPSENDA"
                                                        : "IDS_STOPSENDV";
        ShowStatusText(JoinTexts(Lang(key), Lang(arg ? "IDS_OK" : "IDS_FAIL")));
        break;
    }
    case CE_FILE_ERROR: {
        static const char* const keys[] = {"IDS_NEWERROR", "IDS_DELERROR", "IDS_RENAMEERROR", "IDS_MOVEERROR",
                                           "IDS_FLASHERROR"};
        if (arg >= 1 && arg <= 5)
            ShowStatusText(Lang(keys[arg - 1]));
        break;
    }
    case CE_DATA_SERVER_LOGIN: {
        static const char* const keys[] = {"IDS_LOGINDATABSEERROR", "IDS_LOGINDATABSOK", "IDS_RELOGINDATABSE",
                                           "IDS_LOGINFTPERROR", "IDS_RELOGINDATABSEOK", "IDS_RELOGINDATABSE"};
        if (arg < 1 || arg > 6)
            break;
        ShowStatusText(Lang(keys[arg - 1]));
        if (arg == 2 && m_pDlgFileList)
            m_pDlgFileList->Refresh();
        break;
    }
    case CE_BROADCAST_SERVER_LOGIN:
        if (arg == 0) {
            if (m_pConfPrivateData) {
                const WORD user = ReadAt<WORD>(m_pConfPrivateData, CPD_SCREEN_BROADCAST);
                const DWORD password = ReadAt<DWORD>(m_pConfPrivateData, CPD_SCREEN_BROADCAST + 2);
                if (user != 0 && user != GetMyUserID() && FindUser(user) && password != 0 && m_pDlgScreenShare) {
                    m_pDlgScreenShare->StartView(user, password);
                    m_bScreenBroadcast = 2;
                }
            }
            ShowStatusText(Lang("IDS_LOGINBROADSEVEROK"));
        } else if (arg == 1) {
            ShowStatusText(Lang("IDS_RELOGINBROADSEVEROK"));
        } else {
            ShowStatusText(Lang("IDS_LOGINBROADSEVERFAIL") + " Err=" + std::to_string(arg));
        }
        break;
    case CE_REMOTE_EVENT_1:
        break;
    case CE_SCREEN_BROADCAST_STATE:
        if (arg == 1) {
            if (m_pDlgScreenShare)
                m_pDlgScreenShare->ResumeView();
            ShowStatusText(Lang("IDS_RECEIVESCREENBROSER"));
        } else if (arg == 2) {
            if (m_pDlgScreenShare)
                m_pDlgScreenShare->StopView(0);
            ShowStatusAndPrompt(Lang("IDS_STOPSCREENBROSER"));
        }
        break;
    case CE_SEND_SCREEN_BROADCAST:
        if (arg == 3 && m_pConfManager && m_pConfInfo) {
            const auto body = Announcement(1, GetMyUserID(), m_pConfInfo->dwScreenPassword);
            m_pConfManager->TransmitData(0, TD_SCREEN_BROADCAST, body.data(), body.size());
            m_bScreenBroadcast = 1;
            ShowStatusText(Lang("IDS_SENDSCREENBROSER"));
        }
        break;
    case CE_LAYOUT_SYNC:
        SendLayoutState();
        break;
    case CE_USER_ONLINE:
        if (g_clientSettings.showSound && qv::FileExists(g_clientSettings.soundFile))
            QProcess::startDetached("aplay", {"-q", QString::fromStdString(g_clientSettings.soundFile)});
        if (g_clientSettings.showPopDlg && m_pOnlinePopup) {
            const QRect main = geometry();
            m_pOnlinePopup->SetUserName(m_szOnlineName);
            m_pOnlinePopup->setGeometry(main.right() + 1 - 200, main.bottom() + 1 - 100, 200, 100);
            m_pOnlinePopup->show();
            m_pOnlinePopup->raise();
            m_pOnlinePopup->StartHideTimer(5000);
        }
        break;
    case CE_MEDIA_STREAM_EVENT:
        OnMediaStreamEvent(arg);
        break;
    default:
        break;
    }
}

void QMainFrame::OnMediaStreamEvent(int event)
{
    static const char* const keys[] = {"IDS_LOGINMEDIAFAILED", "IDS_LOGINMEDIASUC", "IDS_DISCONNECTMEDIA",
                                       "IDS_RECONNECTSUC",     "IDS_STARTRECONNECT", "IDS_RECONNECTFAILD"};
    if (event < 1 || event > 6)
        return;
    ShowStatusText(Lang(keys[event - 1]));
    if (event == 2 && m_pConfPrivateData && m_pDlgMediaShare) {
        const WORD user = ReadAt<WORD>(m_pConfPrivateData, CPD_MEDIA_SHARE);
        const DWORD password = ReadAt<DWORD>(m_pConfPrivateData, CPD_MEDIA_SHARE + 2);
        const BYTE state = m_pConfPrivateData[CPD_MEDIA_SHARE + 6];
        if (state != 0 && user != 0 && user != GetMyUserID() && FindUser(user) && password != 0) {
            m_pDlgMediaShare->StartRecvMedia(user, password);
            m_bMediaShare = 2;
        }
    } else if (event == 4 && m_pDlgMediaShare && m_pDlgMediaShare->IsSending() && m_pConfManager && m_pConfInfo) {
        m_bMediaShare = 1;
        const auto body = Announcement(2, GetMyUserID(), m_pConfInfo->dwMediaPassword);
        m_pConfManager->TransmitData(0, TD_MEDIA_SHARE, body.data(), body.size());
    }
}

// Posting sinks: other threads only queue the event for the UI thread.
void QMainFrame::OnLoginMediaServer(BOOL ok) { Post(CE_LOGIN_AVC, ok); }
void QMainFrame::OnLoginStreamServer(BOOL ok) { Post(CE_LOGIN_AVS, ok); }
void QMainFrame::OnStartSendVideo(WORD, BOOL ok) { Post(CE_START_SEND_VIDEO, ok); }
void QMainFrame::OnStopSendVideo(WORD, BOOL ok) { Post(CE_STOP_SEND_VIDEO, ok); }
void QMainFrame::OnStartSendAudio(BOOL ok) { Post(CE_START_SEND_AUDIO, ok); }
void QMainFrame::OnStopSendAudio(BOOL ok) { Post(CE_STOP_SEND_AUDIO, ok); }
void QMainFrame::OnError(int code, int) { Post(CE_FILE_ERROR, code); }
void QMainFrame::OnNotify(int code, int) { Post(CE_DATA_SERVER_LOGIN, code); }
void QMainFrame::OnLogin(int result) { Post(CE_BROADCAST_SERVER_LOGIN, result); }
void QMainFrame::OnLogout(int value) { Post(CE_REMOTE_EVENT_1, value); }
void QMainFrame::OnLinkStatus(int status, int) { Post(CE_SCREEN_BROADCAST_STATE, status); }
void QMainFrame::OnControlStatus(int status, int) { Post(CE_SEND_SCREEN_BROADCAST, status); }
void QMainFrame::OnNetEvent(int event, int) { Post(CE_MEDIA_STREAM_EVENT, event); }

void QMainFrame::OnChangeVideoSize(WORD mediaId, WORD sizeType)
{
    // The device dialog moves the change to the UI thread itself.
    if (m_pDlgDevice)
        m_pDlgDevice->DelayChangeVideoSize(mediaId, sizeType);
}

// ---------------------------------------------------------------- relayed data

void QMainFrame::OnTransmitData(WORD target, WORD sender, WORD kind, const BYTE* data, WORD length)
{
    // Every body is checked for its length before a byte of it is read.
    auto need = [&](WORD size, const char* name) {
        if (data != nullptr && length >= size)
            return true;
        WriteTrace("relayed data %s from %d: %d bytes dropped\n", name, sender, length);
        return false;
    };
    switch (kind) {
    case TD_CHAT_TEXT:
        if (m_pDlgChat)
            m_pDlgChat->OnRecvChatData(target, sender, data, length);
        break;
    case TD_LAYOUT_STATE: {
        if (data == nullptr || length != kLayoutStateSize)
            break;
        // Only the presenter leads the layout, and only with one of the twelve layouts.
        const ST_USER_INFO* from = FindUser(sender);
        if (from == nullptr || from->bLeadingStatus != 2 || data[0] > 11) {
            WriteTrace("TD_LAYOUT_STATE from %d refused\n", sender);
            break;
        }
        m_bPendingLayout = TRUE;
        std::memcpy(m_pendingLayout, data, kLayoutStateSize);
        if (!m_bLayoutFollowPaused && m_bDataLinkReady)
            ApplyLayoutState(data, length);
        break;
    }
    case TD_GET_PARAM:
        if (m_pDlgDevice)
            m_pDlgDevice->OnHandleGetParam(sender);
        break;
    case TD_RESP_PARAM:
        if (m_pDlgDevice)
            m_pDlgDevice->OnHandleRespParam(data, length);
        break;
    case TD_SET_PARAM: {
        // Only the chair changes another member's devices.
        const ST_USER_INFO* from = FindUser(sender);
        if (from == nullptr || from->bUserType != 0) {
            WriteTrace("TD_SET_PARAM from %d refused\n", sender);
            break;
        }
        if (m_pDlgDevice)
            m_pDlgDevice->OnHandleSetParam(data, length);
        break;
    }
    case TD_CAMERA_CONTROL:
        if (need(2, "TD_CAMERA_CONTROL") && m_pDlgDevice)
            m_pDlgDevice->ControlCamera(static_cast<signed char>(data[0]), data[1]);
        break;
    case TD_SCREEN_BROADCAST: {
        if (!need(8, "TD_SCREEN_BROADCAST") || m_pDlgScreenShare == nullptr)
            break;
        if (data[0]) {
            m_pDlgScreenShare->StartView(ReadAt<WORD>(data, 2), ReadAt<DWORD>(data, 4));
            ShowStatusText(Lang("IDS_STARTBROSCREEN"));
            m_bScreenBroadcast = 2;
        } else {
            m_pDlgScreenShare->StopView(1);
            ShowStatusText(Lang("IDS_STOPBROSCREEN"));
            m_bScreenBroadcast = 0;
        }
        break;
    }
    case TD_MEDIA_SHARE: {
        if (!need(8, "TD_MEDIA_SHARE") || m_pDlgMediaShare == nullptr)
            break;
        const WORD user = ReadAt<WORD>(data, 2);
        const DWORD password = ReadAt<DWORD>(data, 4);
        const char* key = nullptr;
        if (data[0] == 1) {
            m_pDlgMediaShare->StartRecvMedia(user, password);
            key = "IDS_STARTACCPTMEDIA";
            m_bMediaShare = 2;
        } else if (data[0] == 0) {
            m_pDlgMediaShare->StopRecvMedia();
            key = "IDS_STOPACCPTMEDIA";
            m_bMediaShare = 0;
        } else if (data[0] == 2) {
            m_pDlgMediaShare->RestartRecvMedia(user, password);
            key = "IDS_REACCPTMEDIA";
            m_bMediaShare = 2;
        }
        if (key)
            ShowStatusText(Lang(key));
        break;
    }
    case TD_SCREEN_CONTROL_RIGHT:
        if (need(1, "TD_SCREEN_CONTROL_RIGHT") && m_pDlgScreenShare)
            m_pDlgScreenShare->SetControlRight(data[0]);
        break;
    case TD_REMOTE_CONTROL_REQUEST: {
        if (!need(1, "TD_REMOTE_CONTROL_REQUEST"))
            break;
        const std::string name = UserName(static_cast<WORD>(sender & ~3u));
        if (!name.empty() && m_pDlgRemoteControl)
            m_pDlgRemoteControl->OnRequest(sender, name.c_str(), data[0]);
        break;
    }
    case TD_REMOTE_CONTROL_REPLY:
        if (need(5, "TD_REMOTE_CONTROL_REPLY"))
            HandleRemoteControlReply(sender, data, length);
        break;
    case TD_FILE_OFFER: {
        if (!need(38, "TD_FILE_OFFER") || m_pDlgFileTransfer == nullptr)
            break;
        const BYTE form = data[0];
        if (form == 0) {
            // The offer: id, u32 size, the name's length byte, the name and its NUL.
            if (!need(44, "TD_FILE_OFFER") || length < 44 + data[42]) {
                WriteTrace("TD_FILE_OFFER from %d: name beyond the body, dropped\n", sender);
                break;
            }
            ShowCentred(m_pDlgFileTransfer);
            m_pDlgFileTransfer->OnFileOffer(data, sender);
        } else if (form == 1) {
            m_pDlgFileTransfer->OnOfferCancelled(data, sender);
        } else if (form == 2) {
            m_pDlgFileTransfer->OnStartReceive(data, sender);
        }
        break;
    }
    case TD_FILE_REPLY: {
        if (!need(38, "TD_FILE_REPLY") || m_pDlgFileTransfer == nullptr)
            break;
        char transferId[kTransferIdSize] = {};
        std::memcpy(transferId, data + 1, kTransferIdSize - 1);
        ShowCentred(m_pDlgFileTransfer);
        if (data[0] == 0)
            m_pDlgFileTransfer->OnFileRefused(transferId, sender);
        else if (data[0] == 1)
            m_pDlgFileTransfer->OnFileAccepted(transferId, sender);
        else if (data[0] == 2)
            m_pDlgFileTransfer->OnFileStopped(transferId, sender);
        break;
    }
    case TD_SWITCH_CONF:
        SwitchRoom(sender, data, length);
        break;
    case TD_PRIVATE_SPEEK:
        OnPrivateSpeek(data, length);
        break;
    case TD_PRIVATE_GROUP_JOIN:
        OnPrivateGroupJoin();
        break;
    case TD_PRIVATE_GROUP_LEAVE:
        LeavePrivateGroup();
        break;
    default:
        break;
    }
}

void QMainFrame::HandleRemoteControlReply(WORD sender, const BYTE* data, WORD)
{
    const std::string name = UserName(static_cast<WORD>(sender & ~3u));
    auto say = [&](const char* key) {
        if (name.empty())
            return;
        ShowStatusAndPrompt(FormatLang(Lang(key), {name}));
    };
    switch (data[0]) {
    case 0:
        say("IDS_REFUSEREMOTEC");
        break;
    case 1:
        if (m_pDlgRemoteControl == nullptr)
            break;
        m_pDlgRemoteControl->OnAnswer(TRUE, sender, ReadAt<DWORD>(data, 1));
        say("IDS_ACCEPTREMOTEC");
        break;
    case 2:
        if (m_pDlgRemoteControl == nullptr)
            break;
        m_pDlgRemoteControl->EndSession();
        say("IDS_STOPREMOTEC");
        break;
    default:
        break;
    }
}

void QMainFrame::ApplyPendingLayout()
{
    if (m_bPendingLayout && m_pConfInfo && m_pConfInfo->bConfMode == 1) {
        ApplyLayoutState(m_pendingLayout, kLayoutStateSize);
        m_bPendingLayout = FALSE;
    }
}

void QMainFrame::SendScreenControlRight(WORD userId, BYTE grant)
{
    if (m_pConfManager)
        m_pConfManager->TransmitData(userId, TD_SCREEN_CONTROL_RIGHT, &grant, 1);
}

void QMainFrame::SendRemoteControlRequest(WORD userId, BYTE value)
{
    if (m_pConfManager)
        m_pConfManager->TransmitData(userId, TD_REMOTE_CONTROL_REQUEST, &value, 1);
}

void QMainFrame::SendRemoteControlReply(WORD userId, BYTE answer)
{
    if (m_pConfManager == nullptr || m_pConfInfo == nullptr)
        return;
    if (FindUser(userId) == nullptr) {
        if (m_pDlgRemoteControl)
            m_pDlgRemoteControl->EndSession();
        return;
    }
    BYTE body[5] = {answer};
    std::memcpy(body + 1, &m_pConfInfo->dwScreenPassword, 4);
    m_pConfManager->TransmitData(userId, TD_REMOTE_CONTROL_REPLY, body, sizeof(body));
}

void QMainFrame::SendFileOffer(WORD userId, const char* transferId, const char* fileName, DWORD size, BYTE form)
{
    if (m_pConfManager == nullptr || transferId == nullptr)
        return;
    std::vector<BYTE> body(1 + kTransferIdSize, 0);
    body[0] = form;
    std::strncpy(reinterpret_cast<char*>(body.data() + 1), transferId, kTransferIdSize - 1);
    if (form == 0) {
        std::string name = qv::Utf8ToGbk(fileName ? fileName : "");
        if (name.size() > 255)
            name.resize(255);
        body.resize(44 + name.size(), 0);
        std::memcpy(body.data() + 38, &size, 4);
        body[42] = static_cast<BYTE>(name.size());
        std::memcpy(body.data() + 43, name.data(), name.size());
    }
    m_pConfManager->TransmitData(userId, TD_FILE_OFFER, body.data(), static_cast<DWORD>(body.size()));
}

void QMainFrame::SendFileReply(WORD userId, const char* transferId, BYTE answer)
{
    if (m_pConfManager == nullptr || transferId == nullptr)
        return;
    BYTE body[1 + kTransferIdSize] = {answer};
    std::strncpy(reinterpret_cast<char*>(body + 1), transferId, kTransferIdSize - 1);
    m_pConfManager->TransmitData(userId, TD_FILE_REPLY, body, sizeof(body));
}

BOOL QMainFrame::StartScreenBroadcast()
{
    if (m_pDlgScreenShare == nullptr || !m_pDlgScreenShare->StartSend() || m_pConfManager == nullptr ||
        m_pConfInfo == nullptr)
        return FALSE;
    const auto body = Announcement(1, GetMyUserID(), m_pConfInfo->dwScreenPassword);
    m_pConfManager->TransmitData(0, TD_SCREEN_BROADCAST, body.data(), body.size());
    m_bScreenBroadcast = 1;
    // CPD_SCREEN_BROADCAST: the user id and password part of the announcement.
    m_pConfManager->SetConfPrivateData(CPD_SCREEN_BROADCAST, 6, body.data() + 2, 0);
    ShowStatusAndPrompt(Lang("IDS_STARTSENDSCREENBROSER"));
    return TRUE;
}

void QMainFrame::StopScreenBroadcast()
{
    if (m_pDlgScreenShare == nullptr || m_bScreenBroadcast != 1)
        return;
    m_pDlgScreenShare->StopSend();
    if (m_pDlgUserList)
        m_pDlgUserList->ClearScreenControlGrants();
    const BYTE zeros[8] = {};
    if (m_pConfManager)
        m_pConfManager->TransmitData(0, TD_SCREEN_BROADCAST, zeros, 8);
    m_bScreenBroadcast = 0;
    if (m_pConfManager)
        m_pConfManager->SetConfPrivateData(CPD_SCREEN_BROADCAST, 6, zeros, 0);
    ShowStatusAndPrompt(Lang("IDS_STOPSENDSCREENBROSER"));
}

BOOL QMainFrame::StartMediaShare()
{
    if (m_pDlgMediaShare == nullptr || !m_pDlgMediaShare->OpenMediaFile() || m_pConfManager == nullptr ||
        m_pConfInfo == nullptr)
        return FALSE;
    const auto body = Announcement(1, GetMyUserID(), m_pConfInfo->dwMediaPassword);
    m_pConfManager->TransmitData(0, TD_MEDIA_SHARE, body.data(), body.size());
    m_bMediaShare = 1;
    const BYTE record[7] = {body[2], body[3], body[4], body[5], body[6], body[7], 1};
    m_pConfManager->SetConfPrivateData(CPD_MEDIA_SHARE, sizeof(record), record, 0);
    ShowStatusAndPrompt(Lang("IDS_STARTMEDIA"));
    return TRUE;
}

void QMainFrame::StopMediaShare()
{
    if (m_pDlgMediaShare == nullptr || m_bMediaShare != 1)
        return;
    m_pDlgMediaShare->CloseMedia();
    const BYTE zeros[8] = {};
    if (m_pConfManager) {
        m_pConfManager->TransmitData(0, TD_MEDIA_SHARE, zeros, 8);
        m_pConfManager->SetConfPrivateData(CPD_MEDIA_SHARE, 7, zeros, 0);
    }
    m_bMediaShare = 0;
    ShowStatusAndPrompt(Lang("IDS_STOPMEDIA"));
}

void QMainFrame::StopAllSpeech()
{
    ST_USER_INFO* users = nullptr;
    const int count = GetUserArray(&users);
    for (int i = 0; i < count; ++i) {
        if (users[i].bLeadingStatus == 2 || m_pDlgUserList == nullptr)
            continue;
        const BYTE shown = m_pDlgUserList->GetUserSpeakStatus(users[i].wUserID);
        if (shown == 2 || shown == 1)
            AwardSpeek(users[i].wUserID, 0);
    }
    delete[] users;
}

// ---------------------------------------------------------------- private groups

int QMainFrame::CountGroupMembers(DWORD groupId)
{
    ST_USER_INFO* users = nullptr;
    const int count = GetUserArray(&users);
    int members = 0;
    for (int i = 0; i < count; ++i)
        if (GroupOf(users[i].bPrivateData) == groupId)
            ++members;
    delete[] users;
    return members;
}

int QMainFrame::CountOwnGroupMembers()
{
    return CountGroupMembers(GroupOf(m_pMyPrivateData));
}

void QMainFrame::JoinPrivateGroup(WORD userId, DWORD groupId)
{
    ST_USER_INFO* user = FindUser(userId);
    if (user == nullptr)
        return;
    const BYTE speak = user->bSpeekStatus;
    if (speak == 2) {
        AwardSpeek(userId, 0);
        if (m_pMainMediaControl)
            m_pMainMediaControl->StopRecvAudio(userId);
    }
    ST_PRIVATE_GROUP_INFO info = GroupInfo(user->bPrivateData);
    info.dwPrevGroupID = info.dwGroupID;
    info.dwGroupID = groupId;
    info.bSpeekStatus = speak;
    SetPrivateGroupInfo(userId, info);
    SendUserData(userId, TD_PRIVATE_GROUP_JOIN, nullptr, 0);
    AwardSpeek(userId, 2);
}

void QMainFrame::DismissPrivateGroup(DWORD groupId)
{
    ST_USER_INFO* users = nullptr;
    const int count = GetUserArray(&users);
    for (int i = 0; i < count; ++i)
        if (GroupOf(users[i].bPrivateData) == groupId)
            SendUserData(users[i].wUserID, TD_PRIVATE_GROUP_LEAVE, nullptr, 0);
    delete[] users;
}

void QMainFrame::OnPrivateGroupJoin()
{
    StopGroupAudio(PrevGroupOf(m_pMyPrivateData));
    StartGroupAudio(GroupOf(m_pMyPrivateData));
}

void QMainFrame::StopGroupAudio(DWORD groupId)
{
    SetGroupAudio(groupId, false);
}

void QMainFrame::StartGroupAudio(DWORD groupId)
{
    SetGroupAudio(groupId, true);
}

void QMainFrame::SetGroupAudio(DWORD groupId, bool start)
{
    ST_USER_INFO* users = nullptr;
    const int count = GetUserArray(&users);
    const WORD own = GetMyUserID();
    for (int i = 0; i < count; ++i) {
        const ST_USER_INFO& user = users[i];
        if (user.wUserID == own || GroupOf(user.bPrivateData) != groupId || user.bSpeekStatus != 2)
            continue;
        if (m_pMainMediaControl) {
            if (start)
                m_pMainMediaControl->StartRecvAudio(user.wUserID, SpeakParam(user));
            else
                m_pMainMediaControl->StopRecvAudio(user.wUserID);
        }
        WriteTrace(start ? "Add recv Audio %d\r\n" : "Del Audio %d\r\n", user.wUserID);
        if (m_pDlgUserList)
            m_pDlgUserList->SetUserSpeakStatus(user.wUserID, start ? 2 : 0);
    }
    delete[] users;
}

void QMainFrame::LeavePrivateGroup()
{
    if (m_pMyPrivateData == nullptr)
        return;
    ST_PRIVATE_GROUP_INFO info = GroupInfo(m_pMyPrivateData);
    info.dwPrevGroupID = info.dwGroupID;
    info.dwGroupID = 0;
    // The table learns the change from the server; keep the own copy current meanwhile.
    std::memcpy(m_pMyPrivateData, &info, sizeof(info));
    SetPrivateGroupInfo(GetMyUserID(), info);
    RestorePublicSpeech();
    const WORD own = GetMyUserID();
    SendUserData(0, TD_PRIVATE_SPEEK, &own, sizeof(own));
}

void QMainFrame::RestorePublicSpeech()
{
    const ST_PRIVATE_GROUP_INFO info = GroupInfo(m_pMyPrivateData);
    if (info.bSpeekStatus == 0)
        RequestSpeek();
    else if (info.bSpeekStatus == 1) {
        RequestSpeek();
        RequestSpeek();
    }
    StopGroupAudio(info.dwPrevGroupID);
    StartGroupAudio(0);
    const BYTE speak = GetMySpeekStatus();
    if (m_pDlgUserList)
        m_pDlgUserList->SetUserSpeakStatus(GetMyUserID(), speak);
    if (m_pDlgControl)
        m_pDlgControl->SetSpeakStatus(speak);
}

void QMainFrame::OnPrivateSpeek(const BYTE* data, WORD length)
{
    if (data == nullptr || length != 2)
        return;
    const WORD userId = ReadAt<WORD>(data, 0);
    ST_USER_INFO* user = FindUser(userId);
    if (user == nullptr)
        return;
    const ST_PRIVATE_GROUP_INFO his = GroupInfo(user->bPrivateData);
    const BYTE speak = user->bSpeekStatus;
    const DWORD param = SpeakParam(*user);
    const DWORD ownGroup = GroupOf(m_pMyPrivateData);
    if (ownGroup == his.dwGroupID && speak == 2) {
        if (m_pMainMediaControl)
            m_pMainMediaControl->StartRecvAudio(userId, param);
    } else if (ownGroup == his.dwPrevGroupID) {
        if (m_pMainMediaControl)
            m_pMainMediaControl->StopRecvAudio(userId);
        if (ownGroup != 0 && CountGroupMembers(ownGroup) == 1) {
            ShowMessageBox("IDS_QUVELAN", "IDS_EXITPRIVATESPEAK", 0);
            LeavePrivateGroup();
        }
    }
    if (m_pDlgUserList)
        m_pDlgUserList->SetUserSpeakStatus(userId, speak);
}

void QMainFrame::SwitchRoom(WORD sender, const BYTE* data, WORD length)
{
    // Only a chair's order of exactly one room record moves this client.
    const ST_USER_INFO* from = FindUser(sender);
    if (data == nullptr || length != sizeof(ST_ROOM_INFO) || from == nullptr || from->bUserType != 0) {
        WriteTrace("TD_SWITCH_CONF from %d (%d bytes) refused\n", sender, length);
        return;
    }
    ST_ROOM_INFO room;
    std::memcpy(&room, data, sizeof(room));
    auto text = [](const char* field, std::size_t size) { return Field(field, size); };
    const std::vector<std::string> args = {std::to_string(::getpid()),
                                           text(room.szRoomIP, sizeof(room.szRoomIP)),
                                           text(room.szRoomID, sizeof(room.szRoomID)),
                                           text(room.szPromptMsg, sizeof(room.szPromptMsg)),
                                           text(room.szUserName, sizeof(room.szUserName))};
    std::string line = "\"" + m_strRoomhop + "\"";
    for (const std::string& arg : args)
        line += " \"" + arg + "\"";
    WriteTrace("%s\n", line.c_str());
    // The password reaches the room-switch program through its standard input, never its
    // command line.
    qv::SpawnOptions options;
    options.stdinData = text(room.szUserPassw, sizeof(room.szUserPassw));
    const int pid = qv::SpawnProcess(m_strRoomhop, args, options);
    if (pid > 0) {
        Release();
        m_bQuitting = TRUE;
        PostWindowMessage(this, WM_CLOSE, 0, 0);
        return;
    }
    m_strText = "调用切换会议程序失败";
    ShowStatusAndPrompt(m_strText);
}

// ---------------------------------------------------------------- conference notifications

void QMainFrame::OnLockConf(BYTE lockState)
{
    ShowStatusText(Lang(lockState ? "IDS_LOCKCONFER" : "IDS_UNLOCKCONFER"));
}

void QMainFrame::OnKickUser(WORD leftTime, const char* reason)
{
    std::string why = reason ? reason : "";
    if (why.size() >= 256)
        why.clear();
    Release();
    m_bKicked = TRUE;
    m_strText = FormatLang(Lang("IDS_MES17"), {why, std::to_string(leftTime)});
    ShowClientMessage(Lang("IDS_QUVELAN"), m_strText, 0, this);
    m_bQuitting = TRUE;
    PostWindowMessage(this, WM_CLOSE, 0, 0);
}

void QMainFrame::OnRecvVideo(WORD mediaId, WORD result, DWORD value)
{
    if (result != 0) {
        const char* reason = result == 4108 ? "IDS_NOVIDEOSRC"
                             : result == 4110 ? "IDS_NOVIDEODEC"
                             : result == 4112 ? "IDS_NOAUTOR"
                                              : nullptr;
        ShowUserLine("IDS_ACCEPTVIDEO", mediaId, "IDS_VIDEONOOK", reason);
        return;
    }
    if (value != 0) {
        const BOOL ok = MediaVideoRecv(mediaId, value);
        ShowUserLine("IDS_ACCEPTVIDEO", mediaId, "IDS_VIDEOSUC");
        if (m_pDlgUserList)
            m_pDlgUserList->SetRecvVideo(mediaId, ok);
        return;
    }
    MediaVideoStop(mediaId);
    ShowUserLine("IDS_CANCELACCEPT", mediaId, "IDS_VIDEOSUC");
    if (m_pDlgUserList)
        m_pDlgUserList->SetRecvVideo(mediaId, FALSE);
}

void QMainFrame::OnBroadcastVideo(WORD mediaId, WORD result, BYTE state, DWORD value)
{
    if (result != 0) {
        ShowUserLine("IDS_BRO", mediaId, "IDS_VIDEONOOK");
        return;
    }
    if (m_pDlgUserList)
        m_pDlgUserList->SetVideoState(mediaId, state);
    if (state != 0) {
        MediaVideoRecv(mediaId, value);
        ShowUserLine("IDS_STARTBRO", mediaId, "IDS_VIDEO");
        if (m_pDlgUserList)
            m_pDlgUserList->SetRecvVideo(mediaId, TRUE);
    } else {
        MediaVideoStop(mediaId);
        ShowUserLine("IDS_STOPBRO", mediaId, "IDS_VIDEO");
        if (m_pDlgUserList)
            m_pDlgUserList->SetRecvVideo(mediaId, FALSE);
    }
}

void QMainFrame::OnSpeekStatus(WORD userId, BYTE status, BYTE extra, DWORD value)
{
    const BYTE* his = FindUserPrivateData(userId);
    if (his == nullptr)
        return;
    if (status == 2)
        SetSpeakParam(userId, value);
    const DWORD hisGroup = GroupOf(his), ownGroup = GroupOf(m_pMyPrivateData);
    if (hisGroup != ownGroup) {
        if (m_pDlgUserList)
            m_pDlgUserList->SetUserSpeakStatus(userId, status);
    } else if (hisGroup != 0) {
        OnPrivateSpeech(userId, status, value);
    } else {
        OnPublicSpeech(userId, status, extra, value);
    }
}

void QMainFrame::OnPublicSpeech(WORD userId, BYTE status, BYTE extra, DWORD value)
{
    if (m_pDlgUserList)
        m_pDlgUserList->SetUserSpeakStatus(userId, status);
    if (userId == GetMyUserID()) {
        if (status == 2) {
            if (m_pMainMediaControl)
                m_pMainMediaControl->EnableSpeak(TRUE);
            ShowStatusAndPrompt(Lang("IDS_GETSPEAK"));
        } else if (status == 1) {
            ShowStatusAndPrompt(Lang("IDS_WAITSPEAK"));
        } else if (extra == 2) {
            if (m_pMainMediaControl)
                m_pMainMediaControl->EnableSpeak(FALSE);
            ShowStatusAndPrompt(Lang("IDS_LOSESPEAK"));
        } else if (extra == 1) {
            ShowStatusAndPrompt(Lang("IDS_ABONDSPEAK"));
        }
        if (m_pDlgControl)
            m_pDlgControl->SetSpeakStatus(status);
        return;
    }
    if (status == 2)
        ShowUserLine("IDS_USER", userId, "IDS_GETSPEAKK");
    else if (status == 1)
        ShowUserLine("IDS_USER", userId, "IDS_WAITSPEAKK");
    else if (extra == 2)
        ShowUserLine("IDS_USER", userId, "IDS_LOSESPEAKK");
    else if (extra == 1)
        ShowUserLine("IDS_USER", userId, "IDS_ABONDSPEAKK");
    const BYTE* his = FindUserPrivateData(userId);
    if (his == nullptr || m_pMainMediaControl == nullptr)
        return;
    if (GroupOf(his) == GroupOf(m_pMyPrivateData) && status == 2)
        m_pMainMediaControl->StartRecvAudio(userId, value);
    else
        m_pMainMediaControl->StopRecvAudio(userId);
}

void QMainFrame::OnPrivateSpeech(WORD userId, BYTE status, DWORD value)
{
    if (m_pDlgUserList)
        m_pDlgUserList->SetUserSpeakStatus(userId, status);
    if (userId == GetMyUserID()) {
        if (m_pMainMediaControl)
            m_pMainMediaControl->EnableSpeak(status == 2);
        ShowStatusAndPrompt(Lang(status == 2 ? "IDS_ENTERPRIVATESPEAK" : "IDS_EXITPRIVATESPEAK"));
        if (m_pDlgControl)
            m_pDlgControl->SetSpeakStatus(status);
        return;
    }
    if (status == 2) {
        ShowUserLine("IDS_USER", userId, "IDS_ENTERPRIVATESPEAK_O");
        if (m_pMainMediaControl)
            m_pMainMediaControl->StartRecvAudio(userId, value);
    } else {
        ShowUserLine("IDS_USER", userId, "IDS_EXITPRIVATESPEAK_O");
        if (m_pMainMediaControl)
            m_pMainMediaControl->StopRecvAudio(userId);
    }
}

void QMainFrame::OnObtainChair()
{
    ShowStatusAndPrompt(Lang("IDS_RCHAIRERROR"));
}

void QMainFrame::OnConfMode(BYTE mode)
{
    if (mode == 1) {
        ShowStatusText(Lang("IDS_CHAIRMODETURN"));
        if (GetMyLeadingStatus() == 2)
            PostLayoutSync();
    } else {
        SetEditRight(TRUE, FALSE);
        ShowStatusText(Lang("IDS_FREEMODETURN"));
        LeaveFullScreen();
    }
    if (!HasManageRight())
        m_videoCycle.Stop();
    if (m_pDlgControl)
        m_pDlgControl->SetConfMode(mode);
}

void QMainFrame::OnConfPrivateData(WORD offset, WORD size, const BYTE* data)
{
    if (data == nullptr)
        return;
    if (offset == CPD_MARQUEE_TEXT) {
        if (size == 1 && data[0] == 0) {
            if (m_pDlgInfoBar)
                m_pDlgInfoBar->SetMarqueeText(std::string());
        } else if (size >= 2 && size <= 259) {
            const std::size_t count = std::min<std::size_t>(data[0], size - 1u);
            const std::string text(reinterpret_cast<const char*>(data + 1), count);
            if (m_pDlgInfoBar)
                m_pDlgInfoBar->SetMarqueeText(qv::GbkToUtf8(text.c_str()));
        }
    } else if (offset == CPD_RECORD_FLAG) {
        if (!IsRecordFlagSet() && OwnUserType() != 0)
            StopRecordConf();
        for (int i = 0; i < 16; ++i)
            if (m_pVideoWnd[i])
                m_pVideoWnd[i]->StopRecord();
    } else if (offset == CPD_CHAT_FLAG) {
        if (m_pDlgChat && m_pConfPrivateData)
            m_pDlgChat->EnableRecipientSelect(m_pConfPrivateData[CPD_CHAT_FLAG]);
    }
}

void QMainFrame::OnUserPrivateData(WORD, WORD, WORD, const BYTE*) {}

void QMainFrame::OnDisconnect()
{
    ShowStatusAndPrompt(Lang("IDS_DISCONNECTT"));
}

void QMainFrame::OnUserAdd(const ST_USER_INFO* user)
{
    if (user == nullptr)
        return;
    if (m_pDlgChat)
        m_pDlgChat->AddUser(user);
    if (m_pDlgUserList)
        m_pDlgUserList->AddUser(user);
    m_videoCycle.AddUser(user->wUserID);
    if (m_pDlgInfoBar && m_pUserManager)
        m_pDlgInfoBar->SetUserCount(m_pUserManager->GetUserCount());
    const std::string name = Field(user->szUserName, sizeof(user->szUserName));
    std::snprintf(m_szOnlineName, sizeof(m_szOnlineName), "%s", name.c_str());
    Post(CE_USER_ONLINE, 0);
    ShowUserLine("IDS_NEWUSER", user->wUserID, "IDS_LOGIN");
}

void QMainFrame::OnUserRemove(WORD userId, BYTE)
{
    // Named while the member table and the member list still hold him.
    std::string name = UserName(userId);
    if (name.empty() && m_pDlgUserList)
        if (const auto* row = m_pDlgUserList->FindRow(userId))
            name = row->name;
    const BYTE* his = FindUserPrivateData(userId);
    const DWORD ownGroup = GroupOf(m_pMyPrivateData);
    if (his && ownGroup != 0 && GroupOf(his) == ownGroup && CountGroupMembers(ownGroup) == 2)
        LeavePrivateGroup();
    if (m_pDlgChat)
        m_pDlgChat->RemoveUser(userId);
    if (m_pDlgUserList)
        m_pDlgUserList->RemoveUser(userId);
    for (int k = 0; k < 4; ++k)
        MediaVideoStop(static_cast<WORD>(userId + k));
    if (m_pDlgRemoteControl && m_pDlgRemoteControl->Peer() == userId)
        m_pDlgRemoteControl->EndSession();
    m_videoCycle.RemoveUser(userId);
    if (m_pDlgFileTransfer)
        m_pDlgFileTransfer->OnUserLeave(userId);
    // The full-screen video may have been the leaver's.
    if (m_bFullScreenVideo) {
        m_bFullScreenVideo = FALSE;
        ShowVideoFullScreen(0, FALSE);
    }
    // The member is still counted while the table reports his leaving.
    if (m_pDlgInfoBar && m_pUserManager)
        m_pDlgInfoBar->SetUserCount(std::max(0, m_pUserManager->GetUserCount() - 1));
    if (!name.empty()) {
        ShowStatusText(FormatLang(UserFormat("IDS_USER", "IDS_LOGOUT"), {name, std::to_string(userId)}));
    } else {
        const std::string format = EscapePercent(Lang("IDS_USER")) + "(%d) " + EscapePercent(Lang("IDS_LOGOUT"));
        ShowStatusText(FormatLang(format, {std::to_string(userId)}));
    }
}

void QMainFrame::OnUserDeviceInfo(const ST_USER_INFO* user)
{
    if (user == nullptr)
        return;
    for (int k = 0; k < 4; ++k) {
        if (user->bHasVideo & (1u << k))
            continue;
        const WORD mediaId = static_cast<WORD>(user->wUserID + k);
        MediaVideoStop(mediaId);
        if (m_pDlgUserList) {
            m_pDlgUserList->SetVideoState(mediaId, 0);
            m_pDlgUserList->SetRecvVideo(mediaId, FALSE);
        }
    }
    m_videoCycle.RemoveUser(user->wUserID);
    m_videoCycle.AddUser(user->wUserID);
    if (m_pDlgUserList)
        m_pDlgUserList->UpdateUser(user);
}

void QMainFrame::OnUserLeadingStatus(WORD userId, BYTE status, BYTE extra)
{
    const WORD own = GetMyUserID();
    if (userId == own) {
        // Lines about oneself are whole sentences; "[IDS_YOU] name(id) [B]" reads as
        // another member's line.
        if (status == 2) {
            ShowStatusText(Lang("IDS_YOUGETPRE"));
            ShowPrompt(Lang("IDS_YOUGETPRE"));
            ST_USER_INFO self{};
            GetMyUserInfo(&self);
            for (int k = 0; k < self.bVideoDevicesCount && k < 4; ++k) {
                if (self.bHasVideo & (1u << k)) {
                    RecvVideo(static_cast<WORD>(own + k), true);
                    break;
                }
            }
        } else if (status == 1) {
            ShowStatusAndPrompt(Lang("IDS_YOUWAITPRE"));
        } else {
            if (extra == 2) {
                if (m_nMainDisplay == 16 || m_nMainDisplay == 8)
                    SetMainDisplay(4);
                StopMediaShare();
                ShowStatusAndPrompt(Lang("IDS_YOULOSEPRE"));
            } else if (extra == 1) {
                ShowStatusText(Lang("IDS_YOUABONDPRE"));
                ShowPrompt(Lang("IDS_YOULOSEPRE"));
            }
            StopScreenBroadcast();
        }
    } else {
        if (status == 2) {
            ShowUserLine("IDS_USER", userId, "IDS_GETPRE");
        } else if (status == 1) {
            ShowUserLine("IDS_USER", userId, "IDS_WAITPRE");
        } else if (extra == 2) {
            if (m_nMainDisplay == 16 || m_nMainDisplay == 8)
                SetMainDisplay(4);
            if (m_pDlgScreenShare) {
                m_pDlgScreenShare->StopView(1);
                m_bScreenBroadcast = 0;
            }
            if (m_pDlgMediaShare) {
                m_pDlgMediaShare->StopRecvMedia();
                m_bMediaShare = 0;
            }
            ShowUserLine("IDS_USER", userId, "IDS_LOSEPRE");
        } else if (extra == 1) {
            ShowUserLine("IDS_USER", userId, "IDS_ABONDPRE");
        }
    }
    if (m_pDlgUserList)
        m_pDlgUserList->SetUserLeadingStatus(userId, status);
    if (status == 2) {
        SetEditRight(userId == own, userId == own);
        if (m_pDlgWhiteBoard)
            m_pDlgWhiteBoard->SetMode(userId == own ? 1 : 0);
    } else if (status == 0 && extra == 2) {
        SetEditRight(TRUE, FALSE);
        if (m_pDlgWhiteBoard)
            m_pDlgWhiteBoard->SetMode(0);
    }
    if (userId == own && m_pDlgControl)
        m_pDlgControl->SetLeadingStatus(status);
}

void QMainFrame::OnUserType(WORD userId, BYTE userType)
{
    if (userType != 0) {
        ShowUserLine("IDS_USER", userId, "IDS_USERTYPETURNATTEND");
        if (m_bLayoutFollowPaused)
            ToggleLayoutFollow();
    } else {
        ShowUserLine("IDS_USER", userId, "IDS_USERTYPETURNCHAIR");
    }
    const bool self = userId == GetMyUserID();
    if (self) {
        if (userType == 0) {
            ShowPrompt(Lang("IDS_BECHAIRMAN"));
        } else {
            ShowPrompt(Lang("IDS_LOSTCHAIR"));
            if (!IsRecordFlagSet())
                StopRecordConf();
        }
    }
    if (m_pDlgUserList)
        m_pDlgUserList->SetUserType(userId, userType);
    if (self && m_pDlgControl)
        m_pDlgControl->SetUserType(userType);
}
