/*
 * Holds the logic both media-control classes share: login and logout against the server session,
 * the data link's callbacks, and the parsing and dispatch of server messages. ProcessRecvData
 * reads each message and handles the login answer, the video send answers and the size change
 * itself; every other id goes to the derived HandleMessage. The first login answer after
 * LoginMediaServer connects the data link. Later answers, after a reconnect, resend the TCP relay
 * setting and call OnRelogin. Calls that would wait for the session or data-link thread are
 * refused when made from one of them.
 */
#include "media/control/MediaControlBase.h"

#include "media/control/AudioStream.h"

#include "common/TraceLog.h"
#include "media/control/VideoLocal.h"
#include "media/packets/ByteOrder.h"

CMediaControlBase::CMediaControlBase(bool bFull, const char* szClass)
    : m_session(this, bFull, szClass), m_bFull(bFull), m_strClass(szClass)
{}

CMediaControlBase::~CMediaControlBase()
{
    Shutdown();
}

void CMediaControlBase::Shutdown()
{
    // The same interrupt-then-disconnect order as LogoutMediaServer, ending with the session
    // thread stopped.
    m_session.Interrupt();
    m_streamControl.DeconnectStreamServer();
    m_session.Stop();
}

void CMediaControlBase::SetOptions(const ST_MEDIA_CONTROL_OPTIONS& options)
{
    m_session.SetOptions(options.session);
    m_streamControl.SetOptions(options.stream);
}

bool CMediaControlBase::OnOwnThread(const char* szCall) const
{
    if (!m_session.IsSessionThread() && !m_streamControl.IsStreamThread())
        return false;
    WriteTraceLevel(TRACE_LEVEL_ERROR, "%s::%s refused: called from a notification, on the thread it would wait for\n",
                    ClassName(), szCall);
    return true;
}

BOOL CMediaControlBase::LoginMediaServer(WORD wLocalMediaID, const char* szMediaServerIP, WORD wMediaServerPort,
                                         DWORD dwMediaPassword)
{
    if (OnOwnThread("LoginMediaServer"))
        return FALSE;
    // Any earlier session is stopped before a new one starts. The audio stream, if there is one,
    // and the video stream then send their packets through this object.
    CloseSocket();
    if (CAudioStream* audio = GetAudioStream())
        audio->SetSender(wLocalMediaID, this);
    if (CVideoLocal* video = GetVideoLocalStream())
        video->SetSender(this);
    // Set so that the next login answer connects the data link instead of being taken as a
    // relogin.
    m_bFirstLogin = true;
    return m_session.Start(wLocalMediaID, szMediaServerIP, wMediaServerPort, dwMediaPassword);
}

BOOL CMediaControlBase::LogoutMediaServer()
{
    if (OnOwnThread("LogoutMediaServer"))
        return FALSE;
    WriteTraceLevel(TRACE_LEVEL_INFO, "%s::LogoutMediaServer 1\n", ClassName());
    // The connection goes down first: the stream thread may be stuck sending a relayed
    // packet to a server that no longer reads, and would never end otherwise.
    m_session.Interrupt();
    m_streamControl.DeconnectStreamServer();
    WriteTraceLevel(TRACE_LEVEL_INFO, "%s::LogoutMediaServer 2\n", ClassName());
    CloseSocket();
    WriteTraceLevel(TRACE_LEVEL_INFO, "%s::LogoutMediaServer 3\n", ClassName());
    return TRUE;
}

void CMediaControlBase::CloseSocket()
{
    if (OnOwnThread("CloseSocket"))
        return;
    m_session.Stop();
}

BOOL CMediaControlBase::SetTcpRelay(BOOL bRelay)
{
    // Always reports success.
    m_streamControl.SetTcpRelay(bRelay);
    return TRUE;
}

BOOL CMediaControlBase::Send(const BYTE* pData, int nLength)
{
    // Server messages go over the session, while media packets from SendPacket go over the data
    // link.
    return m_session.Send(pData, nLength);
}

BOOL CMediaControlBase::SendMessage(const CMdMessage::Bytes& message)
{
    return m_session.Send(message.data(), static_cast<int>(message.size()));
}

void CMediaControlBase::OnLinkResult(BOOL bUdp)
{
    IConfMediaNotify* notify = m_pNotify;
    // No link result reaches the client once the session is stopping.
    if (notify && !IsStopping())
        notify->OnLoginStreamServer(bUdp);
}

BOOL CMediaControlBase::SendPacket(const BYTE* pPacket, int nLength)
{
    return m_streamControl.SendData(pPacket, nLength);
}

void CMediaControlBase::OnSessionDown()
{
    IConfMediaNotify* notify = m_pNotify;
    // Only the main camera's object reports a lost session to the client.
    if (notify && m_bFull)
        notify->OnLoginMediaServer(FALSE);
}

void CMediaControlBase::ProcessRecvData(const BYTE* pData, int nLength)
{
    auto traceVersion = [this](WORD id, DWORD version) {
        WriteTraceLevel(TRACE_LEVEL_ERROR,
                        "%s::ProcessRecvData pHeader->wCmdID=%d pHeader->nVersion=%u QUVELAN_CMD_VERSION=%u\n",
                        ClassName(), id, version, QUVELAN_CMD_VERSION);
    };
    ST_MD_MESSAGE msg;
    MdRead read = CMdMessage::Read(pData, nLength, msg);
    switch (read) {
    case MdRead::Ok: break;
    case MdRead::BadVersion: traceVersion(msg.wCmdID, msg.nVersion); return;
    // The main camera's object logs a bad relayed-data message with its sizes; the lite object,
    // which does not read that id, logs it as unknown.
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
    case MdRead::Short:
    case MdRead::BadLength: {
        // An id this class reads, at another length, goes without a line; the version
        // and the id are checked first, as far as the bytes reach.
        if (nLength < 2)
            return;
        // The id (bytes 0–1) and the version (bytes 2–5) are read little-endian straight from the
        // bytes. A 4-byte message yields only the id, so HandlesId alone decides whether it is
        // logged.
        const WORD id = GetLe16(pData);
        if (nLength >= 6) {
            const DWORD version = GetLe32(pData + 2);
            if (version != QUVELAN_CMD_VERSION) {
                traceVersion(id, version);
                return;
            }
        }
        if (!HandlesId(id))
            WriteTraceLevel(TRACE_LEVEL_ERROR, "%s::ProcessRecvData Unknown wCmdID=%d \n", ClassName(), id);
        return;
    }
    default: return;
    }
    IConfMediaNotify* notify = m_pNotify;
    WORD own = LocalMediaID();
    // These ids are handled here for both classes. Any other id goes to HandleMessage, and a false
    // return is logged as unknown.
    switch (msg.wCmdID) {
    case RESPONSE_MD_LOGIN: OnLoginAnswer(msg); return;
    case RESPONSE_MD_START_SEND_VIDEO:
        if (CVideoLocal* video = GetVideoLocalStream())
            video->StartSend(own);
        if (notify)
            notify->OnStartSendVideo(own, msg.wResult == 0);
        return;
    case RESPONSE_MD_STOP_SEND_VIDEO:
        if (CVideoLocal* video = GetVideoLocalStream())
            video->StopSend();
        if (notify)
            notify->OnStopSendVideo(own, msg.wResult == 0);
        return;
    case NOTIFY_MD_CHANGE_VIDEO_SIZE:
        if (notify)
            notify->OnChangeVideoSize(own, msg.wSizeType);
        return;
    default: break;
    }
    if (!HandleMessage(msg))
        WriteTraceLevel(TRACE_LEVEL_ERROR, "%s::ProcessRecvData Unknown wCmdID=%d \n", ClassName(), msg.wCmdID);
}

void CMediaControlBase::OnLoginAnswer(const ST_MD_MESSAGE& msg)
{
    m_streamControl.SetSink(this);
    // exchange clears the flag, so only the first answer after LoginMediaServer connects the data
    // link.
    if (m_bFirstLogin.exchange(false)) {
        // The array is one slot longer than the maximum and zero-filled, so the entries after
        // nPorts read 0.
        WORD ports[MD_MAX_UDP_PORTS + 1] = {};
        for (int i = 0; i < msg.nPorts; ++i)
            ports[i] = msg.wPorts[i];
        m_streamControl.ConnectStreamServer(LocalMediaID(), m_session.ServerIP().c_str(), ports);
    } else {
        // A later answer is a relogin after a reconnect: the relay setting is sent again, and the
        // derived class asks for its streams again.
        m_streamControl.ResendTcpRelay();
        OnRelogin();
    }
    IConfMediaNotify* notify = m_pNotify;
    // The client hears each login result, first or relogin, only from the main camera's object;
    // success means wResult is 0.
    if (m_bFull && notify)
        notify->OnLoginMediaServer(msg.wResult == 0);
}
