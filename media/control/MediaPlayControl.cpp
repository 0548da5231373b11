/*
 * Plays a recording back. Audio packets go straight to an audio stream that Init sets up for
 * playback only. Video packets are routed by the media id in their header to one CVideoRemote per
 * member, which StartRecvVideo creates and a map guarded by m_lock holds. Uninit or the destructor
 * tears these down, and each releases the video engine only while m_bVideoEngine shows a use was
 * taken.
 */
#include "media/control/MediaPlayControl.h"

#include <new>

#include "common/SectionLock.h"
#include "common/TraceLog.h"
#include "media/video/QuvelanV.h"

CMediaPlayControl::~CMediaPlayControl()
{
    // The receivers are stopped and deleted under the same lock PlayVideoStream holds while it
    // feeds them.
    CSectionLock lock(&m_lock);
    ClearReceivers();
    // A player that skipped Uninit still gives its video-engine use back.
    if (m_bVideoEngine)
        QuvelanVUninitialize();
    m_audioStream.Uninit();
}

BOOL CMediaPlayControl::Init(int nDevice)
{
    m_audioStream.Init();
    m_audioStream.StartPlay(nDevice);
    // Repeated Init calls take the engine once; Uninit clears the flag so a later Init takes it
    // again.
    if (!m_bVideoEngine)
        m_bVideoEngine = QuvelanVInitialize() != 0;
    // Recorded audio carries media id 0.
    return m_audioStream.AddRecvAudio(0, 0);
}

void CMediaPlayControl::Uninit()
{
    m_audioStream.RemoveRecvAudio(0);
    m_audioStream.StopPlay();
    {
        CSectionLock lock(&m_lock);
        ClearReceivers();
    }
    // Releasing here and clearing the flag keeps the destructor from releasing the engine a second
    // time.
    if (m_bVideoEngine)
        QuvelanVUninitialize();
    m_bVideoEngine = false;
    m_audioStream.Uninit();
}

// The caller holds m_lock. Each receiver is stopped before it is deleted, and the map is emptied
// so no deleted pointer stays in it.
void CMediaPlayControl::ClearReceivers()
{
    for (auto& [id, receiver] : m_receivers) {
        receiver->StopPreview();
        delete receiver;
    }
    m_receivers.clear();
}

BOOL CMediaPlayControl::StartRecvVideo(WORD wMediaID, IVideoRenderTarget* window)
{
    // Id 0 is refused with FALSE.
    if (wMediaID == 0)
        return FALSE;
    CSectionLock lock(&m_lock);
    // An id that already has a receiver keeps it and its window; the new window is ignored and
    // TRUE returned.
    if (m_receivers.count(wMediaID)) {
        WriteTraceLevel(TRACE_LEVEL_INFO, "CMediaPlayControl::StartRecvVideo 2\n");
        return TRUE;
    }
    // If allocation fails nothing is registered, and TRUE is still returned.
    if (auto* receiver = new (std::nothrow) CVideoRemote(wMediaID, nullptr)) {
        receiver->StartPreview(window);
        m_receivers[wMediaID] = receiver;
    }
    return TRUE;
}

BOOL CMediaPlayControl::StopRecvVideo(WORD wMediaID)
{
    if (wMediaID == 0)
        return FALSE;
    CSectionLock lock(&m_lock);
    // The entry leaves the map before its receiver is stopped and deleted; an unknown id still
    // returns TRUE.
    if (auto it = m_receivers.find(wMediaID); it != m_receivers.end()) {
        CVideoRemote* receiver = it->second;
        m_receivers.erase(it);
        receiver->StopPreview();
        delete receiver;
    }
    WriteTraceLevel(TRACE_LEVEL_INFO, "CMediaControl::StopRecvVideo 2\n");
    return TRUE;
}

IVideoView* CMediaPlayControl::GetVideoRemote(WORD wMediaID)
{
    CSectionLock lock(&m_lock);
    auto it = m_receivers.find(wMediaID);
    // The pointer is returned after the lock is released and stays usable only until StopRecvVideo
    // or Uninit deletes that receiver.
    return it == m_receivers.end() ? nullptr : it->second;
}

void CMediaPlayControl::PlayAudioStream(WORD, const BYTE* packet, WORD length)
{
    m_audioStream.PlayAudioData(packet, length);
}

void CMediaPlayControl::PlayVideoStream(WORD, const BYTE* packet, int length)
{
    // Recordings keep the length in 16 bits.
    const int n = length & 0xFFFF;
    // A length of 0x10005 becomes 5. Null packets and packets not longer than kMinPacket are
    // dropped.
    if (!packet || n <= CVideoRemote::kMinPacket)
        return;
    // The media id is little-endian in bytes 1 and 2: bytes 0x34 and 0x12 give id 0x1234.
    const WORD id = static_cast<WORD>(packet[1] | (packet[2] << 8));
    WriteTraceLevel(TRACE_LEVEL_INFO, "CMediaPlayControl::PlayVideoStream wMediaID = %d\n", id);
    CSectionLock lock(&m_lock);
    // The receiver processes the data under the lock, so it cannot be deleted meanwhile; packets
    // for ids without a receiver are dropped.
    if (auto it = m_receivers.find(id); it != m_receivers.end())
        it->second->ProcessRecvVideoData(packet, n);
}
