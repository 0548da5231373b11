/*
 * Runs the media control for cameras 2 to 4, which only send video. Every receive or audio request
 * is refused. At most the own camera's preview is shown; it is borrowed from the local video
 * stream and handed back on stop or Uninit. Server answers to audio sends are logged and consumed,
 * and received video packets are only logged.
 */
#include "media/control/MediaControlLite.h"

#include "common/TraceLog.h"
#include "common/TransportTrace.h"
#include "media/control/VideoLocalPreview.h"
#include "platform/qtcpc/qtcpc.h"

CMediaControlLite::CMediaControlLite() : CMediaControlBase(false, "CMediaControlLite") {}

CMediaControlLite::~CMediaControlLite()
{
    Shutdown();
}

BOOL CMediaControlLite::Init()
{
    qtcpc_Startup();
    qtcpc::SetTransportLog(&CTransportTrace::Instance());
    // Only the video stream is set up, since this object has no audio stream.
    return m_videoLocalStream.Init();
}

void CMediaControlLite::Uninit()
{
    // Refused on the session or data-link thread, as in the main object. Capture stops before the
    // logout, and the preview goes back before the stream is uninitialised.
    if (OnOwnThread("Uninit"))
        return;
    m_videoLocalStream.StopCapture();
    LogoutMediaServer();
    if (m_pPreview) {
        m_videoLocalStream.ReleasePreview(m_pPreview);
        m_pPreview = nullptr;
    }
    m_videoLocalStream.UnInit();
    qtcpc_Cleanup();
}

IVideoView* CMediaControlLite::GetVideoRemote(WORD wMediaID)
{
    // Only the own id yields a view, and only while the preview is held; id 0 never matches, even
    // when the local id is 0.
    return wMediaID != 0 && wMediaID == LocalMediaID() ? m_pPreview : nullptr;
}

BOOL CMediaControlLite::StartRecvAudio(WORD wMediaID, DWORD)
{
    WriteTraceLevel(TRACE_LEVEL_INFO, "CMediaControlLite::StartRecvAudio m_wLocalMediaID=%d wMediaID=%d \n",
                    LocalMediaID(), wMediaID);
    // Always FALSE, because this object receives no audio.
    return FALSE;
}

BOOL CMediaControlLite::StopRecvAudio(WORD wMediaID)
{
    WriteTraceLevel(TRACE_LEVEL_INFO, "CMediaControlLite::StopRecvAudio m_wLocalMediaID=%d wMediaID=%d \n",
                    LocalMediaID(), wMediaID);
    return FALSE;
}

BOOL CMediaControlLite::StartRecvVideo(WORD wMediaID, DWORD, IVideoRenderTarget* window)
{
    // Only the own id is accepted, and a second start while the preview is held returns FALSE. The
    // preview is kept even if StartPreview fails, so StopRecvVideo still hands it back.
    if (wMediaID == 0 || wMediaID != LocalMediaID()) {
        WriteTraceLevel(TRACE_LEVEL_INFO, "CMediaControlLite::StartRecvVideo 1\n");
        return FALSE;
    }
    if (m_pPreview)
        return FALSE;
    CVideoLocalPreview* preview = m_videoLocalStream.GetPreview();
    m_pPreview = preview;
    return preview->StartPreview(window);
}

BOOL CMediaControlLite::StopRecvVideo(WORD wMediaID)
{
    if (wMediaID == 0 || wMediaID != LocalMediaID())
        return FALSE;
    if (m_pPreview) {
        m_pPreview->StopPreview();
        m_videoLocalStream.ReleasePreview(m_pPreview);
        m_pPreview = nullptr;
    }
    // TRUE for the own id, whether or not a preview was held.
    return TRUE;
}

BOOL CMediaControlLite::SetRender(WORD wMediaID, BOOL bRender)
{
    if (wMediaID == 0 || wMediaID != LocalMediaID())
        return FALSE;
    if (m_pPreview)
        m_pPreview->EnableRender(bRender);
    return TRUE;
}

void CMediaControlLite::SetRecordSink(BOOL bEnable, IRecordAVSink* pSink)
{
    // Only the local video reaches the sink, since this object receives no media to record.
    m_videoLocalStream.SetRecordSink(bEnable, LocalMediaID(), pSink);
}

void CMediaControlLite::OnVideoPacket(const BYTE*, int)
{
    WriteTraceLevel(TRACE_LEVEL_INFO, "CMediaControlLite::HandleRecvVideoData 1\n");
}

BOOL CMediaControlLite::SendPauseRecvVideo(WORD wMediaID, BOOL bPause)
{
    WriteTraceLevel(TRACE_LEVEL_INFO, "CMediaControlLite::SendPauseRecvVideo wMediaID=%d bPause=%d\n", wMediaID,
                    bPause);
    // Always FALSE, because there is no received video to pause.
    return FALSE;
}

bool CMediaControlLite::HandleMessage(const ST_MD_MESSAGE& msg)
{
    switch (msg.wCmdID) {
    // Audio send answers are consumed with a log line, so the base does not report them as
    // unknown.
    case RESPONSE_MD_START_SEND_AUDIO:
        WriteTraceLevel(TRACE_LEVEL_INFO, "ERROR CMediaControlLite::ProcessRecvData RESPONSE_MD_START_SEND_AUDIO \n");
        return true;
    case RESPONSE_MD_STOP_SEND_AUDIO:
        WriteTraceLevel(TRACE_LEVEL_INFO, "ERROR CMediaControlLite::ProcessRecvData RESPONSE_MD_STOP_SEND_AUDIO \n");
        return true;
    default: return false;
    }
}

bool CMediaControlLite::HandlesId(WORD wCmdID) const
{
    // A malformed message with one of these ids is dropped without a log line.
    switch (wCmdID) {
    case RESPONSE_MD_LOGIN:
    case RESPONSE_MD_START_SEND_VIDEO:
    case RESPONSE_MD_STOP_SEND_VIDEO:
    case NOTIFY_MD_CHANGE_VIDEO_SIZE:
    case RESPONSE_MD_START_SEND_AUDIO:
    case RESPONSE_MD_STOP_SEND_AUDIO:
    case RESPONSE_MD_ACTIVE: return true;
    default: return false;
    }
}
