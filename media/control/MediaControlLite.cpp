#include "media/control/MediaControlLite.h"

#include "common/TraceLog.h"
#include "platform/qtcpc/qtcpc.h"

CMediaControlLite::CMediaControlLite() : CMediaControlBase(false, "CMediaControlLite")
{
}

CMediaControlLite::~CMediaControlLite()
{
    Shutdown();
}

BOOL CMediaControlLite::Init()
{
    qtcpc_Startup();
    return TRUE;
}

void CMediaControlLite::Uninit()
{
    LogoutMediaServer();
    qtcpc_Cleanup();
}

BOOL CMediaControlLite::StartRecvAudio(WORD wMediaID, DWORD)
{
    WriteTraceLevel(TRACE_LEVEL_INFO, "CMediaControlLite::StartRecvAudio m_wLocalMediaID=%d wMediaID=%d \n",
                    LocalMediaID(), wMediaID);
    return FALSE;
}

BOOL CMediaControlLite::StopRecvAudio(WORD wMediaID)
{
    WriteTraceLevel(TRACE_LEVEL_INFO, "CMediaControlLite::StopRecvAudio m_wLocalMediaID=%d wMediaID=%d \n",
                    LocalMediaID(), wMediaID);
    return FALSE;
}

BOOL CMediaControlLite::StartRecvVideo(WORD wMediaID, DWORD, std::uintptr_t, void*, UINT)
{
    // Only the own camera's preview is shown, and that view is not part of the engine yet.
    if (wMediaID != LocalMediaID() || wMediaID == 0) WriteTraceLevel(TRACE_LEVEL_INFO, "CMediaControlLite::StartRecvVideo 1\n");
    return FALSE;
}

BOOL CMediaControlLite::StopRecvVideo(WORD)
{
    return FALSE;
}

BOOL CMediaControlLite::SetRender(WORD, BOOL)
{
    return FALSE;
}

void CMediaControlLite::SetRecordSink(BOOL, IRecordAVSink*)
{
}

void CMediaControlLite::OnVideoPacket(const BYTE*, int)
{
    WriteTraceLevel(TRACE_LEVEL_INFO, "CMediaControlLite::HandleRecvVideoData 1\n");
}

BOOL CMediaControlLite::SendPauseRecvVideo(WORD wMediaID, BOOL bPause)
{
    WriteTraceLevel(TRACE_LEVEL_INFO, "CMediaControlLite::SendPauseRecvVideo wMediaID=%d bPause=%d\n", wMediaID, bPause);
    return FALSE;
}

bool CMediaControlLite::HandleMessage(const ST_MD_MESSAGE& msg)
{
    switch (msg.wCmdID) {
    case RESPONSE_MD_START_SEND_AUDIO:
        WriteTraceLevel(TRACE_LEVEL_INFO, "ERROR CMediaControlLite::ProcessRecvData RESPONSE_MD_START_SEND_AUDIO \n");
        return true;
    case RESPONSE_MD_STOP_SEND_AUDIO:
        WriteTraceLevel(TRACE_LEVEL_INFO, "ERROR CMediaControlLite::ProcessRecvData RESPONSE_MD_STOP_SEND_AUDIO \n");
        return true;
    default:
        return false;
    }
}
