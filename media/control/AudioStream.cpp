/*
 * Holds an audio engine from Init until Uninit or the destructor, and each engine-facing call
 * returns 0 or FALSE, or does nothing, while there is none. Received packets are split into
 * ST_AUDIO_FRAME records and inserted into the engine. Encoded capture frames come back through
 * the static OnSendFrame, which writes the audio header just in front of the payload and passes
 * the packet to the sender. The record mix arrives through OnRecordFrame and is copied behind a
 * header into a member buffer under m_recordLock. The receive map follows AddRecvAudio and
 * RemoveRecvAudio under m_lock, which is released before the engine is called.
 */
#include "media/control/AudioStream.h"

#include <cstring>
#include <new>

#include "common/SectionLock.h"
#include "common/TraceLog.h"
#include "media/control/IRecordAVSink.h"
#include "media/engine/AudioEngine.h"
#include "media/sound/SoundBackends.h"

namespace {

// Engine parameters the stream sets itself.
constexpr DWORD kParamSendEnabled = 10;
constexpr DWORD kParamMaySpeak = 11;
// The codec id that makes the engine deliver the record mix as raw PCM.
constexpr BYTE kRawCodecId = 1;

}  // namespace

CAudioStream::CAudioStream() = default;

CAudioStream::~CAudioStream()
{
    // An owner that skipped Uninit still stops the devices.
    Uninit();
}

BOOL CAudioStream::Init()
{
    // A second Init keeps the engine it has. m_engineEnv is read here, so SetEngineEnv has no
    // effect on an engine that already exists.
    if (!m_pEngine)
        m_pEngine = CreateAudioEngine(m_engineEnv);
    return m_pEngine ? TRUE : FALSE;
}

void CAudioStream::Uninit()
{
    {
        CSectionLock lock(&m_lock);
        // The map is emptied first, so GetRecvList returns 0 after Uninit. Since m_pEngine is then
        // nulled, a second Uninit (the destructor's) releases nothing.
        m_recvMap.clear();
    }
    if (m_pEngine)
        ReleaseAudioEngine(m_pEngine);
    m_pEngine = nullptr;
}

void CAudioStream::SetEngineEnv(const AudioEngineEnv& env)
{
    m_engineEnv = env;
}

int CAudioStream::StartCapture(int nDevice)
{
    return m_pEngine ? m_pEngine->StartCapture(nDevice, this, &CAudioStream::OnSendFrame) : 0;
}

void CAudioStream::StopCapture()
{
    if (m_pEngine)
        m_pEngine->StopCapture();
}

int CAudioStream::StartPlay(int nDevice)
{
    return m_pEngine ? m_pEngine->StartPlay(nDevice) : 0;
}

void CAudioStream::StopPlay()
{
    if (m_pEngine)
        m_pEngine->StopPlay();
}

int CAudioStream::GetParam(DWORD dwID, int* pValue)
{
    return m_pEngine && pValue ? m_pEngine->GetParam(dwID, pValue) : 0;
}

int CAudioStream::SetParam(DWORD dwID, int* pValue)
{
    return m_pEngine && pValue ? m_pEngine->SetParam(dwID, pValue) : 0;
}

int CAudioStream::GetRecvAudioVolume(WORD wMediaID)
{
    return m_pEngine ? m_pEngine->GetSourceVolume(wMediaID) : 0;
}

int CAudioStream::SetRecvAudioVolume(WORD wMediaID, int nVolume)
{
    return m_pEngine ? m_pEngine->SetSourceVolume(wMediaID, nVolume) : 0;
}

int CAudioStream::GetRecvAudioLevel(WORD wMediaID)
{
    return m_pEngine ? m_pEngine->GetSourceLevel(wMediaID) : 0;
}

void CAudioStream::SetCaptureDataCallback(void* ctx, CaptureDataCallback callback)
{
    if (m_pEngine)
        m_pEngine->SetMixCallback(ctx, callback);
}

BOOL CAudioStream::AddRecvAudio(WORD wMediaID, DWORD dwSrcParam)
{
    {
        CSectionLock lock(&m_lock);
        // The map is updated even without an engine, so GetRecvList lists the member even when
        // this call returns FALSE.
        m_recvMap[wMediaID] = dwSrcParam;
    }
    return m_pEngine ? m_pEngine->AddSource(wMediaID) : FALSE;
}

BOOL CAudioStream::RemoveRecvAudio(WORD wMediaID)
{
    {
        CSectionLock lock(&m_lock);
        m_recvMap.erase(wMediaID);
    }
    return m_pEngine ? m_pEngine->RemoveSource(wMediaID) : FALSE;
}

BOOL CAudioStream::HasRecvAudio(WORD wMediaID)
{
    return m_pEngine ? m_pEngine->HasSource(wMediaID) : FALSE;
}

void CAudioStream::EnableSend(BOOL bEnable)
{
    // m_bSend gates BuildAudioPacket on its own, so clearing it stops packets even if the engine
    // parameter could not be set.
    m_bSend = bEnable;
    int value = bEnable ? 1 : 0;
    if (m_pEngine)
        m_pEngine->SetParam(kParamSendEnabled, &value);
}

void CAudioStream::SetSender(WORD wOwnMediaID, IMediaSender* pSender)
{
    m_wOwnMediaID = wOwnMediaID;
    m_pSender = pSender;
}

void CAudioStream::EnableSpeak(BOOL bSpeak)
{
    int value = bSpeak ? 1 : 0;
    if (m_pEngine)
        m_pEngine->SetParam(kParamMaySpeak, &value);
}

void CAudioStream::SetRecordSink(BOOL bEnable, IRecordAVSink* pSink)
{
    {
        // Not held while the engine is called: the engine may be inside the record callback.
        std::lock_guard<std::mutex> lock(m_recordLock);
        m_pRecordSink = pSink;
        m_bRecord = bEnable;
    }
    if (!m_pEngine)
        return;
    // Turning recording off puts the engine back on raw PCM with no callback.
    if (bEnable)
        m_pEngine->SetRecordCallback(this, kRecordCodecId, &CAudioStream::OnRecordFrame);
    else
        m_pEngine->SetRecordCallback(nullptr, kRawCodecId, nullptr);
}

void CAudioStream::PlayAudioData(const BYTE* pPacket, int nLength)
{
    if (!pPacket || nLength < MD_AUDIO_HEADER_SIZE || !m_pEngine)
        return;
    ST_AUDIO_FRAME frame{};
    frame.kind = 0;
    // Bytes 1-2 hold the little-endian source id and bytes 4-5 the sequence. Byte 3 packs the
    // codec into its low 5 bits and the FEC frame count into its top 3: for example, 0x47 gives
    // codec 7 and 2 FEC frames.
    frame.sourceId = static_cast<DWORD>(pPacket[1] | (pPacket[2] << 8));
    frame.codecId = pPacket[3] & 0x1F;
    frame.fecFrames = pPacket[3] >> 5;
    frame.sequence = static_cast<DWORD>(pPacket[4] | (pPacket[5] << 8));
    frame.timeMs = 0;
    frame.length = static_cast<DWORD>(nLength - MD_AUDIO_HEADER_SIZE);
    // The jitter buffer copies what it keeps; it never writes through data.
    frame.data = const_cast<BYTE*>(pPacket + MD_AUDIO_HEADER_SIZE);
    m_pEngine->InsertPacket(&frame);
}

void CAudioStream::OnAudioReport(const BYTE* pPacket, int nLength)
{
    MdAudioReport report;
    // Reports that ParseAudioReport rejects for this stream's own media id are dropped without
    // reaching the engine.
    if (!m_pEngine || !ParseAudioReport(pPacket, nLength, m_wOwnMediaID, &report))
        return;
    m_pEngine->OnReport(report.stats);
}

int CAudioStream::GetRecvList(ST_RECV_AUDIO** ppList)
{
    if (!ppList)
        return -1;
    CSectionLock lock(&m_lock);
    *ppList = nullptr;
    if (m_recvMap.empty())
        return 0;
    // If the allocation fails, this returns 0 with *ppList null, the same as for an empty map.
    auto* list = new (std::nothrow) ST_RECV_AUDIO[m_recvMap.size()];
    if (!list)
        return 0;
    int n = 0;
    for (const auto& [id, param] : m_recvMap)
        list[n++] = ST_RECV_AUDIO{id, param};
    *ppList = list;
    return n;
}

std::string CAudioStream::DeviceError(bool bCapture, int nDevice)
{
    constexpr int kDeviceRate = 48000;
    // This uses the configured sound backend, or the default one when the environment names none.
    // The device is opened at a fixed 48000 Hz only to test it.
    ISoundBackend& backend = m_engineEnv.backend ? *m_engineEnv.backend : DefaultSoundBackend();
    std::string error;
    const auto stream =
        bCapture ? backend.OpenCapture(nDevice, kDeviceRate, error) : backend.OpenPlayback(nDevice, kDeviceRate, error);
    if (stream)
        return {};
    return error.empty() ? std::string("the device does not open") : error;
}

int CAudioStream::OnSendFrame(void* ctx, ST_AUDIO_FRAME* frame)
{
    if (!ctx || !frame || frame->length == 0)
        return 0;
    return static_cast<CAudioStream*>(ctx)->BuildAudioPacket(frame);
}

int CAudioStream::BuildAudioPacket(ST_AUDIO_FRAME* frame)
{
    // While sending is off, the frame's length is still returned, as if it had been sent, but
    // nothing goes out.
    if (!m_bSend)
        return static_cast<int>(frame->length);
    // The engine leaves headroom in front of the payload for the header.
    BYTE* packet = frame->data - MD_AUDIO_HEADER_SIZE;
    BuildAudioHeader(packet, m_wOwnMediaID, static_cast<BYTE>(frame->codecId), static_cast<BYTE>(frame->fecFrames),
                     static_cast<WORD>(frame->sequence));
    // The sender is loaded once, so a concurrent SetSender cannot swap it between the null check
    // and the call.
    if (IMediaSender* sender = m_pSender)
        sender->SendPacket(packet, static_cast<int>(frame->length) + MD_AUDIO_HEADER_SIZE);
    return static_cast<int>(frame->length);
}

int CAudioStream::OnRecordFrame(void* ctx, const void* data, int bytes)
{
    if (!ctx || bytes <= 0)
        return 0;
    return static_cast<CAudioStream*>(ctx)->RecordFrame(data, bytes);
}

int CAudioStream::RecordFrame(const void* data, int bytes)
{
    std::lock_guard<std::mutex> lock(m_recordLock);
    // The sink and flag are read under the same lock that SetRecordSink takes, so a sink being
    // replaced is never written to after SetRecordSink returns.
    IRecordAVSink* sink = m_pRecordSink;
    if (!m_bRecord || !data || !sink)
        return 0;
    // The recorded mix is member 0's, codec 7, whatever codec is sent.
    BuildAudioHeader(m_recordPacket, 0, kRecordCodecId, 0, m_wRecordSequence++);
    // A payload over 2042 bytes would not fit in m_recordPacket behind the header, so it is
    // dropped and 0 is returned.
    if (bytes > kRecordPayloadMax)
        return 0;
    std::memcpy(m_recordPacket + MD_AUDIO_HEADER_SIZE, data, static_cast<size_t>(bytes));
    sink->WriteAudio(1, m_recordPacket, bytes + MD_AUDIO_HEADER_SIZE);
    return bytes;
}
