/*
 * Receives the main camera's media. One video receiver per shown member is kept in a map, received
 * video packets go to the matching receiver and to the record sink, and audio goes to the audio
 * stream. Start and stop requests go to the server through the session, and each member asked for
 * is kept in a receive list. When the server reports a lost stream, or the session logs in again,
 * members are copied into resend lists. ResendAVList asks for them again, and they leave those
 * lists only when a success answer arrives. One lock guards the map and the three id lists, and it
 * is held while a video packet is dispatched.
 */
#include "media/control/MediaControl.h"

#include <new>

#include "common/SectionLock.h"
#include "common/TraceLog.h"
#include "common/TransportTrace.h"
#include "media/control/IRecordAVSink.h"
#include "media/control/VideoLocalPreview.h"
#include "media/control/VideoRemote.h"
#include "media/packets/MediaPacket.h"
#include "platform/qtcpc/qtcpc.h"

CMediaControl::CMediaControl() : CMediaControlBase(true, "CMediaControl") {}

CMediaControl::~CMediaControl()
{
    // Both threads end before the receivers are freed, so no packet callback can reach a receiver
    // while it is being deleted.
    Shutdown();
    CSectionLock lock(&m_lock);
    ClearReceivers();
}

BOOL CMediaControl::Init()
{
    WriteTraceLevel(TRACE_LEVEL_INFO, "CMediaControl::Init\r\n");
    qtcpc_Startup();
    qtcpc::SetTransportLog(&CTransportTrace::Instance());
    // Both streams are initialised even when the first one fails; the result is TRUE only when
    // both succeed.
    BOOL audio = m_audioStream.Init();
    WriteTraceLevel(TRACE_LEVEL_INFO, "CMediaControl::Init m_audioStream.Init bRet = %d\r\n", audio);
    BOOL video = m_videoLocalStream.Init();
    WriteTraceLevel(TRACE_LEVEL_INFO, "CMediaControl::Init m_videoLocalStream.Init bRet = %d\r\n", video);
    return audio && video ? TRUE : FALSE;
}

void CMediaControl::FreeReceiver(const Receiver& receiver)
{
    // The own preview is lent by the local video stream and goes back to it; only receivers this
    // object allocated, the ones with a remote, are deleted.
    receiver.view->StopPreview();
    if (receiver.remote)
        delete receiver.remote;
    else
        m_videoLocalStream.ReleasePreview(receiver.view);
}

void CMediaControl::ClearReceivers()
{
    for (auto& [id, receiver] : m_receivers)
        FreeReceiver(receiver);
    m_receivers.clear();
}

void CMediaControl::Uninit()
{
    // Refused on the session or data-link thread, because the logout and teardown below wait for
    // those threads.
    if (OnOwnThread("Uninit"))
        return;
    // Order: capture stops, the server link goes down, the receivers and the lists are freed under
    // the lock, and the streams and qtcpc are released last, the reverse of Init.
    WriteTraceLevel(TRACE_LEVEL_INFO, " CMediaControl::Uninit m_audioStream.StopCapture\n");
    m_audioStream.StopCapture();
    WriteTraceLevel(TRACE_LEVEL_INFO, " CMediaControl::Uninit m_videoLocalStream.StopCapture\n");
    m_videoLocalStream.StopCapture();
    WriteTraceLevel(TRACE_LEVEL_INFO, " CMediaControl::Uninit LogoutMediaServer\n");
    LogoutMediaServer();
    {
        CSectionLock lock(&m_lock);
        WriteTraceLevel(TRACE_LEVEL_INFO, " CMediaControl::Uninit receivers\n");
        ClearReceivers();
        m_videoRecvList.clear();
        m_videoResendList.clear();
        m_audioResendList.clear();
    }
    WriteTraceLevel(TRACE_LEVEL_INFO, " CMediaControl::Uninit m_audioStream.Uninit\n");
    m_audioStream.Uninit();
    WriteTraceLevel(TRACE_LEVEL_INFO, " CMediaControl::Uninit m_videoLocalStream.UnInit\n");
    m_videoLocalStream.UnInit();
    WriteTraceLevel(TRACE_LEVEL_INFO, " CMediaControl::Uninit qtcpc_Cleanup\n");
    qtcpc_Cleanup();
}

IVideoView* CMediaControl::GetVideoRemote(WORD wMediaID)
{
    // The view stays owned by the map; null means no receiver for the id, including the own id
    // when its preview was never started.
    CSectionLock lock(&m_lock);
    auto it = m_receivers.find(wMediaID);
    return it == m_receivers.end() ? nullptr : it->second.view;
}

BOOL CMediaControl::StartRecvAudio(WORD wMediaID, DWORD dwSrcParam)
{
    // Id 0 is refused. The audio stream notes the member before the request goes out, even when
    // the send then fails; ResendAVList calls this again for each queued id.
    if (wMediaID == 0)
        return FALSE;
    m_audioStream.AddRecvAudio(wMediaID, dwSrcParam);
    return SendMessage(CMdMessage::StartRecvAudio(wMediaID, dwSrcParam));
}

BOOL CMediaControl::StopRecvAudio(WORD wMediaID)
{
    if (wMediaID == 0)
        return FALSE;
    // Also dropped from the resend list, so a later ResendAVList does not ask for the member
    // again.
    m_audioStream.RemoveRecvAudio(wMediaID);
    {
        CSectionLock lock(&m_lock);
        m_audioResendList.erase(wMediaID);
    }
    return SendMessage(CMdMessage::StopRecvAudio(wMediaID));
}

BOOL CMediaControl::SendStartRecvVideo(WORD wMediaID, DWORD dwSrcParam)
{
    {
        CSectionLock lock(&m_lock);
        // Noted before sending, so a reconnect or a stream-loss notice can request it again; a
        // repeated id overwrites its dwSrcParam.
        m_videoRecvList[wMediaID] = dwSrcParam;
    }
    return SendMessage(CMdMessage::StartRecvVideo(wMediaID, dwSrcParam));
}

BOOL CMediaControl::StartRecvVideo(WORD wMediaID, DWORD dwSrcParam, IVideoRenderTarget* window)
{
    if (wMediaID == 0)
        return FALSE;
    CSectionLock lock(&m_lock);
    WriteTraceLevel(TRACE_LEVEL_INFO, "CMediaControl::StartRecvVideo m_wLocalMediaID=%d wMediaID=%d\n", LocalMediaID(),
                    wMediaID);
    // For the own id, the entry is stored whatever StartPreview returns, with a null remote so
    // that FreeReceiver hands the preview back; a second start for it returns FALSE.
    if (wMediaID == LocalMediaID()) {
        // The own camera comes from the local preview; the server is not asked.
        if (m_receivers.count(wMediaID))
            return FALSE;
        CVideoLocalPreview* preview = m_videoLocalStream.GetPreview();
        BOOL started = preview->StartPreview(window);
        m_receivers[wMediaID] = Receiver{preview, nullptr};
        return started;
    }
    // A member already shown keeps its receiver, and no second request is sent.
    if (m_receivers.count(wMediaID)) {
        WriteTraceLevel(TRACE_LEVEL_INFO, "CMediaControl::StartRecvVideo 2\n");
        return TRUE;
    }
    // Without a receiver (no memory) the map stays as it is and the request still goes out.
    if (auto* remote = new (std::nothrow) CVideoRemote(wMediaID, this)) {
        remote->StartPreview(window);
        m_receivers[wMediaID] = Receiver{remote, remote};
    }
    WriteTraceLevel(TRACE_LEVEL_INFO, "CMediaControl::StartRecvVideo 3\n");
    return SendStartRecvVideo(wMediaID, dwSrcParam);
}

BOOL CMediaControl::StopRecvVideo(WORD wMediaID)
{
    if (wMediaID == 0)
        return FALSE;
    CSectionLock lock(&m_lock);
    // The entry is copied and erased before it is freed, so the map never holds a freed receiver.
    // The stop request still goes out for an id with no receiver, and the id leaves both video
    // lists.
    if (auto it = m_receivers.find(wMediaID); it != m_receivers.end()) {
        const Receiver receiver = it->second;
        m_receivers.erase(it);
        FreeReceiver(receiver);
    }
    m_videoRecvList.erase(wMediaID);
    m_videoResendList.erase(wMediaID);
    return SendMessage(CMdMessage::StopRecvVideo(wMediaID));
}

BOOL CMediaControl::SetRender(WORD wMediaID, BOOL bRender)
{
    {
        CSectionLock lock(&m_lock);
        auto it = m_receivers.find(wMediaID);
        // The own picture is local: rendering is switched here and the server gets no message. For
        // other members the pause request (pause = !bRender) is sent even when no receiver exists.
        if (wMediaID == LocalMediaID()) {
            if (it != m_receivers.end())
                it->second.view->EnableRender(bRender);
            return TRUE;
        }
        if (it != m_receivers.end())
            it->second.view->EnableRender(bRender);
    }
    return SendPauseRecvVideo(wMediaID, !bRender);
}

void CMediaControl::SetRecordSink(BOOL bEnable, IRecordAVSink* pSink)
{
    {
        // Taken with the lock that every write to the sink holds: once this returns, the
        // old sink is not in use any more and the recorder may free it.
        CSectionLock lock(&m_lock);
        m_pRecordSink = pSink;
        m_bRecord = bEnable;
    }
    m_videoLocalStream.SetRecordSink(bEnable, LocalMediaID(), pSink);
    m_audioStream.SetRecordSink(bEnable, pSink);
}

void CMediaControl::EnableSpeak(BOOL bSpeak)
{
    m_audioStream.EnableSpeak(bSpeak);
}

BOOL CMediaControl::SendPauseRecvVideo(WORD wMediaID, BOOL bPause)
{
    WriteTraceLevel(TRACE_LEVEL_INFO, "CMediaControl::SendPauseRecvVideo wMediaID=%d bPause=%d\n", wMediaID, bPause);
    return SendMessage(CMdMessage::PauseRecvVideo(wMediaID, bPause ? 1 : 0));
}

BOOL CMediaControl::SendChangeVideoSize(WORD wMediaID, int nOldHeight, int nNewHeight)
{
    // Nothing is sent for the own camera, yet the call reports success.
    if (wMediaID == LocalMediaID())
        return TRUE;
    // A new height above 225 asks for the large size: 240 gives type 1 and 180 gives type 0. The
    // old height is clamped into a WORD, so -5 becomes 0 and 70000 becomes 65535.
    WORD type = nNewHeight > 225 ? 1 : 0;
    WriteTraceLevel(TRACE_LEVEL_INFO, "CMediaControl::SendChangeVideoSize wMediaID=%d bVideoSizeType=%d\n", wMediaID,
                    type);
    WORD oldHeight = nOldHeight < 0 ? 0 : nOldHeight > 0xFFFF ? 0xFFFF : static_cast<WORD>(nOldHeight);
    return SendMessage(CMdMessage::ChangeVideoSize(wMediaID, oldHeight, type));
}

void CMediaControl::OnVideoPacket(const BYTE* pPacket, int nLength)
{
    // Packets of 5 bytes or fewer are dropped, as are all packets once the session is stopping.
    if (!pPacket || nLength <= 5 || IsStopping())
        return;
    // Held while the packet is taken, so a receiver cannot go away under it.
    CSectionLock lock(&m_lock);
    // The sender id is little-endian in bytes 1 and 2: 0x34, 0x12 gives 0x1234. Only remote
    // receivers take the data, since the own preview entry has a null remote.
    const WORD id = static_cast<WORD>(pPacket[1] | (pPacket[2] << 8));
    if (auto it = m_receivers.find(id); it != m_receivers.end() && it->second.remote)
        it->second.remote->ProcessRecvVideoData(pPacket, nLength);
    IRecordAVSink* sink = m_pRecordSink;
    // Packets that start a frame are written with flag 1, and the others with 0.
    if (m_bRecord && sink)
        sink->WriteVideo((pPacket[3] & MD_VIDEO_FLAG_START) ? 1 : 0, pPacket, nLength);
}

void CMediaControl::OnAudioPacket(const BYTE* pPacket, int nLength)
{
    m_audioStream.PlayAudioData(pPacket, nLength);
}

void CMediaControl::OnAudioReport(const BYTE* pPacket, int nLength)
{
    m_audioStream.OnAudioReport(pPacket, nLength);
}

std::map<WORD, DWORD> CMediaControl::AudioRecvList()
{
    std::map<WORD, DWORD> list;
    ST_RECV_AUDIO* entries = nullptr;
    // GetRecvList hands back n entries in an array that is freed here with delete[]; for a
    // repeated id, the last entry's dwSrcParam wins.
    const int n = m_audioStream.GetRecvList(&entries);
    for (int i = 0; i < n; ++i)
        list[entries[i].wMediaID] = entries[i].dwSrcParam;
    delete[] entries;
    return list;
}

std::map<WORD, DWORD> CMediaControl::VideoRecvList()
{
    // Each list accessor returns a copy taken under m_lock.
    CSectionLock lock(&m_lock);
    return m_videoRecvList;
}

std::map<WORD, DWORD> CMediaControl::VideoResendList()
{
    CSectionLock lock(&m_lock);
    return m_videoResendList;
}

std::map<WORD, DWORD> CMediaControl::AudioResendList()
{
    CSectionLock lock(&m_lock);
    return m_audioResendList;
}

bool CMediaControl::HandleMessage(const ST_MD_MESSAGE& msg)
{
    IConfMediaNotify* notify = Notify();
    bool ok = msg.wResult == 0;
    switch (msg.wCmdID) {
    case RESPONSE_MD_START_RECV_VIDEO: {
        WriteTraceLevel(TRACE_LEVEL_INFO, "RESPONSE_MD_START_RECV_VIDEO wResult = %d wMediaID=%d\n", msg.wResult,
                        msg.wMediaID);
        CSectionLock lock(&m_lock);
        // Only a successful answer removes the member from the resend list; after a failure it
        // stays queued for the next ResendAVList.
        if (ok)
            m_videoResendList.erase(msg.wMediaID);
        return true;
    }
    case RESPONSE_MD_START_RECV_AUDIO: {
        WriteTraceLevel(TRACE_LEVEL_INFO, "RESPONSE_MD_START_RECV_AUDIO wResult = %d wMediaID=%d\n", msg.wResult,
                        msg.wMediaID);
        CSectionLock lock(&m_lock);
        if (ok)
            m_audioResendList.erase(msg.wMediaID);
        return true;
    }
    case RESPONSE_MD_START_SEND_AUDIO:
        m_audioStream.EnableSend(TRUE);
        if (notify)
            notify->OnStartSendAudio(ok);
        return true;
    case RESPONSE_MD_STOP_SEND_AUDIO:
        m_audioStream.EnableSend(FALSE);
        if (notify)
            notify->OnStopSendAudio(ok);
        return true;
    case NOTIFY_MD_MEDIA_STREAM: {
        // The renewed request carries the member's own dwSrcParam, as after a re-login.
        const std::map<WORD, DWORD> audio = msg.bFlag == 1 ? AudioRecvList() : std::map<WORD, DWORD>{};
        CSectionLock lock(&m_lock);
        if (msg.bFlag == 1) {
            if (auto it = audio.find(msg.wMediaID); it != audio.end())
                m_audioResendList[msg.wMediaID] = it->second;
        } else if (auto it = m_videoRecvList.find(msg.wMediaID); it != m_videoRecvList.end()) {
            m_videoResendList[msg.wMediaID] = it->second;
        }
        m_session.SetResendNeeded(true);
        return true;
    }
    // Relayed media data is handed to the data link.
    case NOTIFY_MD_UDP_DATA: m_streamControl.OnPacket(msg.pPayload, msg.nPayload); return true;
    // Ids not listed return false, and the base logs them as unknown.
    default: return false;
    }
}

bool CMediaControl::HandlesId(WORD wCmdID) const
{
    // The base uses this only for messages that are short or have a wrong length: a listed id is
    // dropped without a log line. The list also holds the ids the base handles itself.
    switch (wCmdID) {
    case RESPONSE_MD_LOGIN:
    case RESPONSE_MD_START_RECV_VIDEO:
    case RESPONSE_MD_START_SEND_VIDEO:
    case RESPONSE_MD_STOP_SEND_VIDEO:
    case NOTIFY_MD_CHANGE_VIDEO_SIZE:
    case RESPONSE_MD_START_RECV_AUDIO:
    case RESPONSE_MD_START_SEND_AUDIO:
    case RESPONSE_MD_STOP_SEND_AUDIO:
    case RESPONSE_MD_ACTIVE:
    case NOTIFY_MD_MEDIA_STREAM:
    case NOTIFY_MD_UDP_DATA: return true;
    default: return false;
    }
}

void CMediaControl::OnRelogin()
{
    // After a reconnect, every current receive entry is to be requested again: both resend lists
    // are replaced with full copies, and the requests are sent at once.
    std::map<WORD, DWORD> audio = AudioRecvList();
    {
        CSectionLock lock(&m_lock);
        m_audioResendList = std::move(audio);
        m_videoResendList = m_videoRecvList;
    }
    m_session.SetResendNeeded(true);
    m_session.NoteResend();
    ResendAVList();
}

BOOL CMediaControl::ResendAVList()
{
    std::map<WORD, DWORD> audio, video;
    {
        CSectionLock lock(&m_lock);
        // With nothing left to resend, the session's resend flag is cleared; the lists themselves
        // shrink only as success answers arrive.
        if (m_audioResendList.empty() && m_videoResendList.empty()) {
            m_session.SetResendNeeded(false);
            return TRUE;
        }
        // The copies are sent after the lock is released, since StartRecvAudio and
        // SendStartRecvVideo take it again.
        audio = m_audioResendList;
        video = m_videoResendList;
    }
    WriteTraceLevel(TRACE_LEVEL_INFO, "CMediaControl::ResendAVList 1\n");
    BOOL result = TRUE;
    // Audio goes first. The first failed send ends the pass, and the remaining ids stay queued for
    // a later call.
    for (const auto& [id, value] : audio) {
        result = StartRecvAudio(id, value);
        if (!result)
            return result;
    }
    WriteTraceLevel(TRACE_LEVEL_INFO, "CMediaControl::ResendAVList 2\n");
    for (const auto& [id, value] : video) {
        result = SendStartRecvVideo(id, value);
        if (!result)
            return result;
    }
    WriteTraceLevel(TRACE_LEVEL_INFO, "CMediaControl::ResendAVList 3\n");
    return result;
}
