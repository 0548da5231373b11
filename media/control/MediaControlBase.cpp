#include "media/control/MediaControlBase.h"

#include "common/TraceLog.h"

CMediaControlBase::CMediaControlBase(bool bFull, const char* szClass)
    : m_session(this, bFull, szClass), m_bFull(bFull), m_strClass(szClass)
{
}

CMediaControlBase::~CMediaControlBase()
{
    Shutdown();
}

void CMediaControlBase::Shutdown()
{
    m_session.SetStop();
    m_streamControl.DeconnectStreamServer();
    m_session.Stop();
}

void CMediaControlBase::SetOptions(const ST_MEDIA_CONTROL_OPTIONS& options)
{
    m_session.SetOptions(options.session);
    m_streamControl.SetOptions(options.stream);
}

BOOL CMediaControlBase::LoginMediaServer(WORD wLocalMediaID, const char* szMediaServerIP, WORD wMediaServerPort,
                                         DWORD dwMediaPassword)
{
    CloseSocket();
    m_bFirstLogin = true;
    return m_session.Start(wLocalMediaID, szMediaServerIP, wMediaServerPort, dwMediaPassword);
}

BOOL CMediaControlBase::LogoutMediaServer()
{
    WriteTraceLevel(TRACE_LEVEL_INFO, "%s::LogoutMediaServer 1\n", ClassName());
    m_session.SetStop();
    m_streamControl.DeconnectStreamServer();
    WriteTraceLevel(TRACE_LEVEL_INFO, "%s::LogoutMediaServer 2\n", ClassName());
    CloseSocket();
    WriteTraceLevel(TRACE_LEVEL_INFO, "%s::LogoutMediaServer 3\n", ClassName());
    return TRUE;
}

void CMediaControlBase::CloseSocket()
{
    WriteTraceLevel(TRACE_LEVEL_INFO, "%s::CloseSocket\n", ClassName());
    m_session.Stop();
}

BOOL CMediaControlBase::SetTcpRelay(BOOL bRelay)
{
    m_streamControl.SetTcpRelay(bRelay);
    return TRUE;
}

BOOL CMediaControlBase::Send(const BYTE* pData, int nLength)
{
    return m_session.Send(pData, nLength);
}

BOOL CMediaControlBase::SendMessage(const CMdMessage::Bytes& message)
{
    return m_session.Send(message.data(), static_cast<int>(message.size()));
}

void CMediaControlBase::OnLinkResult(BOOL bUdp)
{
    IConfMediaNotify* notify = m_pNotify;
    if (notify && !IsStopping()) notify->OnLoginStreamServer(bUdp);
}

BOOL CMediaControlBase::SendPacket(const BYTE* pPacket, int nLength)
{
    return m_streamControl.SendData(pPacket, nLength);
}

void CMediaControlBase::OnSessionDown()
{
    IConfMediaNotify* notify = m_pNotify;
    if (notify && m_bFull) notify->OnLoginMediaServer(FALSE);
}

void CMediaControlBase::ProcessRecvData(const BYTE* pData, int nLength)
{
    ST_MD_MESSAGE msg;
    MdRead read = CMdMessage::Read(pData, nLength, msg);
    switch (read) {
    case MdRead::Ok:
        break;
    case MdRead::BadVersion:
        WriteTraceLevel(TRACE_LEVEL_ERROR,
                        "%s::ProcessRecvData pHeader->wCmdID=%d pHeader->nVersion=%u QUVELAN_CMD_VERSION=%u\n",
                        ClassName(), msg.wCmdID, msg.nVersion, QUVELAN_CMD_VERSION);
        return;
    case MdRead::BadRelay:
        if (m_bFull) {
            WriteTraceLevel(TRACE_LEVEL_ERROR, "sizeof(ST_NOTIFY_MD_UDP_DATA) nSize=%d pNotify->Head.wDataLen = %d \n",
                            nLength, msg.wDataLen);
            return;
        }
        [[fallthrough]];
    case MdRead::Unknown:
        WriteTraceLevel(TRACE_LEVEL_ERROR, "%s::ProcessRecvData Unknown wCmdID=%d \n", ClassName(), msg.wCmdID);
        return;
    default:
        // A known id at another length, or less than a header: dropped without a line.
        return;
    }
    IConfMediaNotify* notify = m_pNotify;
    WORD own = LocalMediaID();
    switch (msg.wCmdID) {
    case RESPONSE_MD_LOGIN:
        OnLoginAnswer(msg);
        return;
    case RESPONSE_MD_START_SEND_VIDEO:
        if (notify) notify->OnStartSendVideo(own, msg.wResult == 0);
        return;
    case RESPONSE_MD_STOP_SEND_VIDEO:
        if (notify) notify->OnStopSendVideo(own, msg.wResult == 0);
        return;
    case NOTIFY_MD_CHANGE_VIDEO_SIZE:
        if (notify) notify->OnChangeVideoSize(own, msg.wSizeType);
        return;
    default:
        break;
    }
    if (!HandleMessage(msg))
        WriteTraceLevel(TRACE_LEVEL_ERROR, "%s::ProcessRecvData Unknown wCmdID=%d \n", ClassName(), msg.wCmdID);
}

void CMediaControlBase::OnLoginAnswer(const ST_MD_MESSAGE& msg)
{
    m_streamControl.SetSink(this);
    if (m_bFirstLogin.exchange(false)) {
        WORD ports[MD_MAX_UDP_PORTS + 1] = {};
        for (int i = 0; i < msg.nPorts; ++i) ports[i] = msg.wPorts[i];
        m_streamControl.ConnectStreamServer(LocalMediaID(), m_session.ServerIP().c_str(), ports);
    } else {
        m_streamControl.ResendTcpRelay();
        OnRelogin();
    }
    IConfMediaNotify* notify = m_pNotify;
    if (m_bFull && notify) notify->OnLoginMediaServer(msg.wResult == 0);
}
