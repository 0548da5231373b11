/*
 * Joins the device control, the send processor, the play manager and an optional record encoder
 * into one 16 kHz engine. The device control calls OnCaptureFrame with each captured frame. That
 * frame goes to loopback, to the local-voice buffer, to the capture meter, and then through the
 * processor to the send callback. FillPlayFrame has the play manager mix all sources, then hands
 * the mix, with the local voice added, to the record and mix callbacks. Callbacks are copied out
 * under m_callbackLock; the record encoder and the record callback run under m_lock, always taken
 * before m_callbackLock.
 */
#include "media/engine/AudioEngine.h"

#include <cstring>

#include "media/audio/AudioProcesser.h"
#include "media/codecs/AudioCodecFactory.h"
#include "media/codecs/AudioLevel.h"
#include "media/engine/AudioPlayManager.h"
#include "media/engine/DevControlB.h"

namespace {
// Atomic so that GetAudioEngine can read it from any thread while engines are created and
// released.
std::atomic<CAudioEngine*> g_engine{nullptr};

// Passed to the play manager's SetFormat, which accepts 8000, 16000 or 22050.
constexpr DWORD kEngineRate = 16000;
// FEC levels 0 to 6 are accepted by SetParam id 104 and reported as the count by id 105.
constexpr int kFecLevelCount = 7;
}  // namespace

CAudioEngine::CAudioEngine(const AudioEngineEnv& env)
    : m_env(env),
      m_clock(env.clock ? env.clock : &qv::DefaultClock()),
      m_play(std::make_unique<CAudioPlayManager>(m_clock)),
      m_dev(std::make_unique<CDevControlB>(this,
                                           [this] {
                                               // Members are built in declaration order, and m_env
                                               // and m_clock come before m_dev, so this copy sees
                                               // both set. The device control gets the resolved
                                               // clock even when env.clock was null.
                                               AudioEngineEnv e = m_env;
                                               e.clock = m_clock;
                                               return e;
                                           }())),
      m_proc(std::make_unique<CAudioProcesser>(m_clock)),
      m_sendBuffer(kSendBufferBytes, 0),
      m_captureLevel(std::make_unique<CAudioLevel>(m_clock)),
      m_localVoice(kSendBufferBytes / 2, 0),
      m_recordCopy(kSendBufferBytes / 2, 0),
      m_recordOut(kSendBufferBytes, 0)
{
    // The payload starts 64 bytes into the 1960-byte buffer, leaving 1896 bytes of capacity.
    m_send.data = m_sendBuffer.data() + kSendHeadroom;
    m_send.length = kSendCapacity;
    // SetFormat also marks the play manager started; until then its AddSource returns 0.
    m_play->SetFormat(kEngineRate);
    m_captureLevel->Start();
}

CAudioEngine::~CAudioEngine()
{
    // Stopping both devices first means no device thread is still inside OnCaptureFrame or
    // FillPlayFrame while the parts below are destroyed.
    StopCapture();
    StopPlay();
    {
        std::lock_guard<qv::CCriticalSection> guard(m_lock);
        m_recordEncoder.reset();
    }
    // The devices are gone: nothing calls back any more.
    m_dev.reset();
    // The processor and play manager are used by the device callbacks, so they go only after
    // m_dev.
    m_proc.reset();
    m_play.reset();
}

int CAudioEngine::StartCapture(int device, void* ctx, AudioSendCallback fn)
{
    {
        // Stored before the device starts, so the first captured frame already sees the send
        // callback.
        std::lock_guard<std::mutex> guard(m_callbackLock);
        m_callbacks.sendCtx = ctx;
        m_callbacks.send = fn;
    }
    return m_dev->StartCapture(device);
}

void CAudioEngine::StopCapture()
{
    m_dev->StopCapture();
}

int CAudioEngine::StartPlay(int device)
{
    return m_dev->StartPlay(device);
}

void CAudioEngine::StopPlay()
{
    m_dev->StopPlay();
}

int CAudioEngine::GetParam(DWORD id, int* value)
{
    if (value == nullptr)
        return 0;
    switch (id) {
    case 8: *value = m_muted; return 1;
    case 9: *value = m_loopback; return 1;
    case 10: *value = m_sending; return 1;
    case 11: *value = m_maySpeak; return 1;
    case 101: {
        // The capture thread adds to this meter under the same lock.
        std::lock_guard<std::mutex> guard(m_meterLock);
        *value = m_captureLevel->GetLevel();
        return 1;
    }
    // The first read turns mix metering on and returns 0; later reads return the measured level.
    case 102: *value = m_play->GetMixLevel(); return 1;
    case 103: *value = m_proc->SilenceSuppression() ? 1 : 0; return 1;
    case 104: *value = m_proc->FecLevel(); return 1;
    case 105: *value = kFecLevelCount; return 1;
    case 106: *value = m_proc->AdaptiveFec() ? 1 : 0; return 1;
    case 107: *value = m_proc->CodecId(); return 1;
    default: return m_dev->GetParam(id, value);
    }
}

int CAudioEngine::SetParam(DWORD id, int* value)
{
    if (value == nullptr)
        return 0;
    const int v = *value;
    switch (id) {
    // The mute flag stops OnCaptureFrame early and is also passed down to the device control.
    case 8:
        m_muted = v != 0 ? 1 : 0;
        m_dev->SetParam(8, value);
        return 0;
    // Loopback adds or removes source 0, the sourceId that OnCaptureFrame gives capture frames.
    // The result is the play manager's: 0 for a duplicate add or a missing source.
    case 9: m_loopback = v != 0 ? 1 : 0; return v != 0 ? m_play->AddSource(0) : m_play->RemoveSource(0);
    case 10: m_sending = v != 0 ? 1 : 0; return 0;
    case 11: m_maySpeak = v != 0 ? 1 : 0; return 0;
    // These ids are read-only, so setting them fails.
    case 101:
    case 102:
    case 105: return 0;
    case 103: m_proc->SetSilenceSuppression(v != 0); return 1;
    case 104:
        if (v < 0 || v >= kFecLevelCount)
            return 0;
        return m_proc->SetFecLevel(static_cast<BYTE>(v)) ? 1 : 0;
    case 106: m_proc->SetAdaptiveFec(v != 0); return 1;
    // A codec id must fit a BYTE; 256 or a negative value is refused before the cast.
    case 107:
        if (v < 0 || v > 0xFF)
            return 0;
        return m_proc->SetCodec(static_cast<BYTE>(v)) ? 1 : 0;
    default: return m_dev->SetParam(id, value);
    }
}

int CAudioEngine::AddSource(WORD id)
{
    return m_play->AddSource(id);
}

int CAudioEngine::RemoveSource(WORD id)
{
    return m_play->RemoveSource(id);
}

BOOL CAudioEngine::HasSource(WORD id)
{
    return m_play->HasSource(id);
}

// Returns 0 when no source has the frame's sourceId, and the packet is then dropped.
int CAudioEngine::InsertPacket(ST_AUDIO_FRAME* frame)
{
    return m_play->InsertPacket(frame);
}

int CAudioEngine::GetSourceVolume(WORD id)
{
    return m_play->GetVolume(id);
}

int CAudioEngine::SetSourceVolume(WORD id, int volume)
{
    return m_play->SetVolume(id, volume);
}

int CAudioEngine::GetSourceLevel(WORD id)
{
    return m_play->GetLevel(id);
}

int CAudioEngine::GetRecvStats(WORD id, BYTE* block)
{
    return m_play->GetStats(id, block);
}

void CAudioEngine::OnReport(const BYTE* block)
{
    if (block != nullptr)
        m_proc->OnReport(block);
}

void CAudioEngine::SetRecordCallback(void* ctx, BYTE codecId, AudioRecordCallback fn)
{
    // m_lock is taken before m_callbackLock, the same order RecordMix uses, so the two paths
    // cannot wait on each other.
    std::lock_guard<qv::CCriticalSection> guard(m_lock);
    {
        std::lock_guard<std::mutex> cbGuard(m_callbackLock);
        m_callbacks.recordCtx = ctx;
        m_callbacks.record = fn;
    }
    // Clearing the callback, or choosing codec 1, drops the encoder, so later record frames go out
    // as raw PCM.
    if (ctx == nullptr || fn == nullptr || codecId == 1) {
        m_recordEncoder.reset();
        m_recordCodec = codecId;
    } else if (codecId != m_recordCodec || !m_recordEncoder) {
        // An id outside the codec table leaves no encoder: the mix goes out raw.
        m_recordEncoder = CreateAudioCodec(codecId, 1);
        m_recordCodec = codecId;
    }
}

void CAudioEngine::SetMixCallback(void* ctx, AudioMixCallback fn)
{
    std::lock_guard<std::mutex> guard(m_callbackLock);
    m_callbacks.mixCtx = ctx;
    m_callbacks.mix = fn;
}

// Returns a copy so callers can run the callbacks without holding m_callbackLock.
CAudioEngine::Callbacks CAudioEngine::CurrentCallbacks()
{
    std::lock_guard<std::mutex> guard(m_callbackLock);
    return m_callbacks;
}

void CAudioEngine::OnCaptureFrame(short* pcm, DWORD bytes)
{
    // A muted frame is not looped back, metered or sent, and it does not advance the sequence.
    if (pcm == nullptr || m_muted)
        return;
    const Callbacks cb = CurrentCallbacks();
    ST_AUDIO_FRAME capture{};
    capture.kind = 1;
    capture.sourceId = 0;
    capture.codecId = 1;
    capture.fecFrames = 0;
    capture.sequence = m_captureCount++;
    capture.timeMs = m_clock->TickMs();
    capture.length = bytes;
    // Points at the device's own buffer; the frame is not copied here.
    capture.data = reinterpret_cast<BYTE*>(pcm);

    // Goes to source 0, which exists only while loopback is on, so the local voice is played back.
    if (m_loopback)
        m_play->InsertPacket(&capture);
    // The local voice is buffered only while a record or mix callback exists and m_maySpeak is
    // set.
    if ((cb.record != nullptr || cb.mix != nullptr) && m_maySpeak)
        m_play->InsertLocal(&capture);
    {
        std::lock_guard<std::mutex> guard(m_meterLock);
        m_captureLevel->Add(pcm, bytes);
    }
    if (!m_sending || cb.send == nullptr)
        return;
    // Reset to full capacity each frame, because the previous frame left its payload length here.
    m_send.length = kSendCapacity;
    // A failed Process forces length 0, so nothing is sent for this frame.
    if (m_proc->Process(&capture, &m_send) == 0)
        m_send.length = 0;
    if (m_send.length > 0)
        cb.send(cb.sendCtx, &m_send);
}

DWORD CAudioEngine::FillPlayFrame(short* pcm, DWORD bytes)
{
    if (pcm == nullptr)
        return 0;
    // Mix returns bytes for any non-null buffer, so every played frame reaches RecordMix while a
    // callback is set.
    const DWORD made = m_play->Mix(pcm, bytes);
    const Callbacks cb = CurrentCallbacks();
    if ((cb.record != nullptr || cb.mix != nullptr) && made > 0)
        RecordMix(pcm, made, cb);
    return made;
}

void CAudioEngine::RecordMix(const short* mix, DWORD bytes, const Callbacks& cb)
{
    const std::size_t samples = bytes / 2;
    // The buffers start at 980 samples, enough for a 320-sample frame, and grow only for a larger
    // block.
    if (m_recordCopy.size() < samples) {
        m_recordCopy.resize(samples);
        m_localVoice.resize(samples);
    }
    // Without loopback, the local voice is not in the played mix, so it is added here, but only
    // when a full frame can be read back. With loopback it already plays through source 0, and
    // adding it again would double it.
    if (!m_loopback && m_maySpeak) {
        std::memcpy(m_recordCopy.data(), mix, samples * 2);
        if (m_play->ReadLocal(m_localVoice.data(), static_cast<DWORD>(samples * 2)) == samples * 2)
            CAudioPlayManager::AddSaturated(m_recordCopy.data(), m_localVoice.data(), samples);
    } else {
        // With no sources and the local voice not added, nothing is recorded or passed to the mix
        // callback.
        if (m_play->Empty())
            return;
        std::memcpy(m_recordCopy.data(), mix, samples * 2);
    }
    if (cb.record != nullptr) {
        // The encoder and its output buffer are shared with SetRecordCallback, and holding m_lock
        // here means a replaced callback is not called after SetRecordCallback returns.
        std::lock_guard<qv::CCriticalSection> guard(m_lock);
        // The callback may have been changed since it was read: take it again.
        const Callbacks now = CurrentCallbacks();
        if (now.record != nullptr) {
            if (m_recordEncoder) {
                const int n = m_recordEncoder->Encode(m_recordCopy.data(), static_cast<int>(samples * 2),
                                                      m_recordOut.data(), static_cast<int>(m_recordOut.size()));
                // A failed or empty encode produces no record callback for this frame.
                if (n > 0)
                    now.record(now.recordCtx, m_recordOut.data(), n);
            } else {
                now.record(now.recordCtx, m_recordCopy.data(), static_cast<int>(samples * 2));
            }
        }
    }
    // The mix callback takes the copy read before the lock, and it always gets PCM, never encoded
    // data.
    if (cb.mix != nullptr)
        cb.mix(cb.mixCtx, m_recordCopy.data(), static_cast<int>(samples * 2));
}

CAudioEngine* CreateAudioEngine(const AudioEngineEnv& env)
{
    // nothrow new gives nullptr instead of throwing. A successful engine replaces any earlier one
    // as the process's engine without releasing it.
    auto* engine = new (std::nothrow) CAudioEngine(env);
    if (engine != nullptr)
        g_engine.store(engine);
    return engine;
}

void ReleaseAudioEngine(CAudioEngine* engine)
{
    if (engine == nullptr)
        return;
    CAudioEngine* expected = engine;
    // Clears the process pointer only if it still points at this engine, so releasing an older
    // engine leaves a newer one in place.
    g_engine.compare_exchange_strong(expected, nullptr);
    delete engine;
}

CAudioEngine* GetAudioEngine()
{
    return g_engine.load();
}
