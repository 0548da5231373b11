#include "streaming/QVStreamMgr.h"

#include <new>
#include <utility>

#include "common/TraceLog.h"
#include "common/TransportTrace.h"
#include "platform/qtcpc/qtcpc.h"
#include "streaming/QVAVCptWith.h"
#include "streaming/QVStreamMaker.h"

CQVStreamMgr* CQVStreamMgr::Create(IStreamNotify* notify, DWORD retryMs)
{
    CQVStreamMgr* mgr = new (std::nothrow) CQVStreamMgr;
    if (mgr == nullptr)
        return nullptr;
    qtcpc_Startup();
    mgr->m_transportHeld = true;
    qtcpc::SetTransportLog(&CTransportTrace::Instance());
    mgr->m_notify = notify;
    mgr->m_maker.reset(new (std::nothrow) CQVStreamMaker(mgr));
    mgr->m_net.reset(new (std::nothrow) CNetManager(notify, retryMs));
    mgr->m_receiver.reset(new (std::nothrow) CQVAVCptWith);
    if (mgr->m_net)
        mgr->m_net->Link(mgr->m_receiver.get(), mgr);
    if (mgr->m_maker)
        mgr->m_maker->SetNetManager(mgr->m_net.get());
    return mgr;
}

CQVStreamMgr::~CQVStreamMgr()
{
    Destroy();
}

BOOL CQVStreamMgr::Destroy()
{
    // The command thread ends before the parts it calls are unlinked.
    if (m_net) {
        m_net->Disconnect();
        m_net->Link(nullptr, nullptr);
    }
    if (m_maker) {
        m_maker->SetNetManager(nullptr);
        m_maker->Close();
    }
    if (m_receiver)
        m_receiver->Close();
    m_net.reset();
    m_maker.reset();
    m_receiver.reset();
    m_notify = nullptr;
    SetRecordSink(FALSE, nullptr);
    // The transport is shared by every handle in the process: this handle gives back its
    // own hold once, however often it is destroyed.
    if (std::exchange(m_transportHeld, false))
        qtcpc_Cleanup();
    return TRUE;
}

BOOL CQVStreamMgr::Connect(const char* ip, WORD port, WORD userId, DWORD password)
{
    if (!m_net || ip == nullptr || port == 0)
        return FALSE;
    if (!m_net->Connect(ip, port)) {
        WriteTraceLevel(TRACE_LEVEL_ERROR, "CQVStreamMgr::Connect() Connect Failed Ip=%s, port=%d\n", ip, port);
        return FALSE;
    }
    return m_net->SetLogin(userId, password);
}

BOOL CQVStreamMgr::Disconnect()
{
    return m_net ? m_net->Disconnect() : FALSE;
}

BOOL CQVStreamMgr::ReqStartRecMediaData(BOOL bRec, WORD srcId, DWORD srcPassword)
{
    if (!m_net)
        return FALSE;
    // A stop keeps the stream from being asked for again after a reconnection.
    m_net->MarkReceiveRequested(bRec != 0);
    return m_net->ReqStartRecMediaData(bRec, srcId, srcPassword);
}

BOOL CQVStreamMgr::OpenMedia(ST_STREAM_OPEN_PARAM* param)
{
    if (param == nullptr || !m_maker)
        return FALSE;
    param->pfnSend = &CQVStreamMgr::OnSendPacket;
    param->pSendOwner = this;
    const HRESULT hr = m_maker->Open(param);
    const bool ok = !Failed(hr);
    if (ok)
        m_version = m_maker->HeaderVersion();
    else
        WriteTraceLevel(TRACE_LEVEL_ERROR, "SteamOpen Media Failed \n");
    // Marked open before the header goes: a reconnection that logs in meanwhile sends it
    // again, rather than finding no stream open while this send finds no link.
    if (m_net)
        m_net->SetStreamOpen(ok);
    if (ok)
        m_maker->SendHeader();
    return ok ? TRUE : FALSE;
}

BOOL CQVStreamMgr::CloseMedia()
{
    if (!m_maker)
        return FALSE;
    if (m_net)
        m_net->SetStreamOpen(false);
    m_maker->Close();
    return TRUE;
}

BOOL CQVStreamMgr::MediaControl(ST_STREAM_MEDIA_STATE* state, DWORD code)
{
    return m_maker ? m_maker->MediaControl(state, code) : FALSE;
}

BOOL CQVStreamMgr::SetPlayer(HWND window, int soundDevice)
{
    // The member's playback device also plays his own shared file to him.
    if (m_maker)
        m_maker->SetLocalSoundDevice(soundDevice);
    return m_receiver ? m_receiver->SetPlayer(window, soundDevice) : FALSE;
}

BOOL CQVStreamMgr::StopPlayer()
{
    if (!m_receiver)
        return FALSE;
    m_receiver->Close();
    return TRUE;
}

BOOL CQVStreamMgr::ChangePlayerSize()
{
    return m_receiver ? m_receiver->ChangePlayerSize() : FALSE;
}

BOOL CQVStreamMgr::SetRecordSink(BOOL enable, IRecordMediaSink* sink)
{
    std::lock_guard<std::mutex> change(m_sinkChange);
    std::unique_lock<std::mutex> lock(m_sinkLock);
    m_sink = sink;
    m_sinkEnabled = enable != 0;
    // Calls that begin from now on count in the other slot and see the new sink.
    const unsigned before = m_sinkChanges++ & 1;
    m_sinkIdle.wait(lock, [&] { return m_sinkCalls[before] == 0; });
    return TRUE;
}

int CQVStreamMgr::SetVideoParam(DWORD bitrate, DWORD quality)
{
    return m_maker ? m_maker->SetVideoParam(bitrate, quality) : 0;
}

BOOL CQVStreamMgr::ForwardRecord(DWORD flag, const void* data, DWORD length)
{
    IRecordMediaSink* sink = nullptr;
    unsigned slot = 0;
    {
        std::lock_guard<std::mutex> lock(m_sinkLock);
        if (m_sink == nullptr || !m_sinkEnabled)
            return FALSE;
        sink = m_sink;
        slot = m_sinkChanges & 1;
        ++m_sinkCalls[slot];
    }
    sink->WriteMedia(flag, data, length);
    {
        std::lock_guard<std::mutex> lock(m_sinkLock);
        --m_sinkCalls[slot];
    }
    m_sinkIdle.notify_all();
    return TRUE;
}

void CQVStreamMgr::SendHeaderAgain()
{
    if (m_maker)
        m_maker->SendHeader();
}

void CQVStreamMgr::OnSendPacket(BYTE kind, const BYTE* piece, DWORD length, BOOL first, BOOL last, void* owner)
{
    auto* mgr = static_cast<CQVStreamMgr*>(owner);
    if (mgr && mgr->m_net)
        mgr->m_net->SendStreamData(kind, mgr->m_version, piece, length, first, last);
}
