/*
 * Turns notifications from the media, stream and data servers into status-line texts, started
 * receivers and panel refreshes. Each sink captures only its plain arguments in a lambda passed to
 * Queue, and the matching event method below does the work. Status texts come from language keys,
 * chosen either by a report kind or by a 1-based code looked up in a fixed table; codes outside a
 * table produce nothing. A successful or failed stream-server login is what starts receiving audio
 * and video from the members already in the room.
 */
#include "client/main/MainFrame.h"

#include <QGuiApplication>
#include <QMetaObject>

#include "client/main/MainFrameShared.h"
#include "client/panels/DlgFileList.h"
#include "client/panels/DlgUserList.h"
#include "client/panels/Qdlgbase.h"
#include "common/TraceLog.h"
#include "media/control/IConfMediaControl.h"

// Events from other threads: the sinks only queue a typed call carrying the event's
// arguments; the call runs on the UI thread, in the order of queueing, and is dropped when
// the frame is gone.

using namespace mainframe;

namespace {

bool IsWordByte(char c)
{
    // IsWordByte is true for bytes above space and below 0x80. 'K' passes, while a space and every
    // byte of a multibyte UTF-8 character, such as Chinese text, fail.
    const auto b = static_cast<unsigned char>(c);
    return b > ' ' && b < 0x80;
}

// Two language texts in a row: words of a spaced script get a blank between them (the
// language file keeps no trailing blank), Chinese texts run on.
std::string JoinTexts(const std::string& first, const std::string& second)
{
    // A blank is inserted only when both texts are non-empty and the touching bytes are word
    // bytes. Two English texts become "... audio OK", while Chinese texts, which end and start
    // with bytes of 0x80 or more, are joined with nothing between them.
    if (!first.empty() && !second.empty() && IsWordByte(first.back()) && IsWordByte(second.front()))
        return first + " " + second;
    return first + second;
}

// A key by a 1-based code; null outside the table.
template <std::size_t N>
const char* KeyOf(const char* const (&keys)[N], int code)
{
    // With five keys, code 1 gives keys[0] and code 5 gives keys[4], while 0 or 6 gives nullptr.
    return code >= 1 && code <= static_cast<int>(N) ? keys[code - 1] : nullptr;
}

}  // namespace

// ---------------------------------------------------------------- sinks of other threads

void QMainFrame::OnLoginMediaServer(BOOL ok)
{
    // BOOL is turned into bool by comparing with 0. The media id of the video reports and the
    // second int of OnError and OnNotify are dropped, so the status text names no camera.
    Queue([this, ok] { OnAVLogin(ok != 0); });
}
void QMainFrame::OnLoginStreamServer(BOOL ok)
{
    Queue([this, ok] { OnDataLinkLogin(ok != 0); });
}
void QMainFrame::OnStartSendVideo(WORD, BOOL ok)
{
    Queue([this, ok] { OnSendReport(SendReport::StartVideo, ok != 0); });
}
void QMainFrame::OnStopSendVideo(WORD, BOOL ok)
{
    Queue([this, ok] { OnSendReport(SendReport::StopVideo, ok != 0); });
}
void QMainFrame::OnStartSendAudio(BOOL ok)
{
    Queue([this, ok] { OnSendReport(SendReport::StartAudio, ok != 0); });
}
void QMainFrame::OnStopSendAudio(BOOL ok)
{
    Queue([this, ok] { OnSendReport(SendReport::StopAudio, ok != 0); });
}
void QMainFrame::OnError(int code, int)
{
    Queue([this, code] { OnDocumentError(code); });
}
void QMainFrame::OnNotify(int code, int)
{
    Queue([this, code] { OnDataServerLogin(code); });
}

void QMainFrame::OnChangeVideoSize(WORD mediaId, WORD sizeType)
{
    // The device dialog moves the change to the UI thread itself.
    m_devices->DelayChangeVideoSize(mediaId, sizeType);
}

void QMainFrame::PostLayoutSync()
{
    Queue([this] { SendLayoutState(); });
}

// ---------------------------------------------------------------- the events

void QMainFrame::OnAVLogin(bool ok)
{
    // ShowRetriedStatus gets both keys and the failure counter, and the result is kept as 1 or 0.
    m_status->ShowRetriedStatus(ok, "IDS_LOGINAVCOK", "IDS_LOGINAVCERROR", m_nAVLoginFailures);
    m_nAVLoginResult = ok ? 1 : 0;
}

void QMainFrame::OnDataLinkLogin(bool ok)
{
    // The data link is marked ready first. The pending layout is applied only at the end, after
    // every receiver has been started.
    m_room.Layout().SetDataLinkReady();
    ShowStatusText(Lang(ok ? "IDS_LOGINAVSOK" : "IDS_LOGINAVSERROR"));
    // Each existing video window is attached to the main media control, skipping empty slots.
    for (Qdlgbase* window : m_pVideoWnd)
        if (window)
            window->AttachVideo(m_pMainMediaControl);
    const WORD own = GetMyUserID();
    const DWORD ownGroup = m_room.Members().OwnGroup();
    for (const ST_USER_INFO& user : m_room.Members().All()) {
        // The own user is skipped. Audio is received only from speaking members in the own group,
        // and the trace line is written even when no main media control exists.
        if (user.wUserID == own)
            continue;
        if (user.bSpeekStatus == kSpeaking && CRoomMembers::GroupOf(user.bPrivateData) == ownGroup) {
            if (m_pMainMediaControl)
                m_pMainMediaControl->StartRecvAudio(user.wUserID, CRoomMembers::SpeakParam(user));
            WriteTrace("Add recv Audio %d\r\n", user.wUserID);
        }
        // At most the smaller of bVideoDevicesCount and kCamerasPerMember cameras are checked, and
        // bit k of bVideoState marks camera k as sending. The media id is the user id plus k: user
        // 300's camera 2 gives 302. The member list is marked only when MediaVideoRecv succeeds.
        for (int k = 0; k < user.bVideoDevicesCount && k < kCamerasPerMember; ++k) {
            if ((user.bVideoState & (1u << k)) == 0)
                continue;
            const WORD mediaId = static_cast<WORD>(user.wUserID + k);
            if (MediaVideoRecv(mediaId, CRoomMembers::SpeakParam(user)) && m_pDlgUserList)
                m_pDlgUserList->SetRecvVideo(mediaId, TRUE);
            WriteTrace("Add recv VideoBroadcast %d\r\n", user.wUserID);
        }
    }
    m_room.Layout().ApplyPendingLayout();
}

void QMainFrame::OnSendReport(SendReport what, bool ok)
{
    // Any kind other than the three named ones falls to IDS_STOPSENDV.
    const char* key = what == SendReport::StartAudio   ? "IDS_STARTSENDA"
                      : what == SendReport::StartVideo ? "IDS_STARTSENDV"
                      : what == SendReport::StopAudio  ? "IDS_STOPSENDA"
                                                       : "IDS_STOPSENDV";
    ShowStatusText(JoinTexts(Lang(key), Lang(ok ? "IDS_OK" : "IDS_FAIL")));
}

void QMainFrame::OnDocumentError(int code)
{
    static const char* const keys[] = {"IDS_NEWERROR", "IDS_DELERROR", "IDS_RENAMEERROR", "IDS_MOVEERROR",
                                       "IDS_FLASHERROR"};
    // Codes 1 to 5 show their error text; any other code shows nothing.
    if (const char* key = KeyOf(keys, code))
        ShowStatusText(Lang(key));
}

void QMainFrame::OnDataServerLogin(int code)
{
    static const char* const keys[] = {"IDS_LOGINDATABSEERROR", "IDS_LOGINDATABSOK",    "IDS_RELOGINDATABSE",
                                       "IDS_LOGINFTPERROR",     "IDS_RELOGINDATABSEOK", "IDS_RELOGINDATABSE"};
    const char* key = KeyOf(keys, code);
    if (key == nullptr)
        return;
    ShowStatusText(Lang(key));
    // Only code 2, the data-server login success, refreshes the file list, and only while the file
    // list window exists.
    if (code == 2 && m_pDlgFileList)
        m_pDlgFileList->Refresh();
}
