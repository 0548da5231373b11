#pragma once
// The process's audio engine: the capture and playback devices, the capture chain (echo
// front end, gain control, noise suppression, send processor), one jitter buffer per
// received member, the mix that is played and the record mix. It works in 16 kHz mono
// 16-bit PCM, in 20 ms frames of 640 bytes.
//
// The send and raw-mix callbacks run on the device threads (capture and playback) with
// no lock of the engine held; the record callback runs under the record encoder's lock,
// so that once SetRecordCallback returns the old one is no longer called. Slots are
// called from any thread.

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "media/audio/AudioFrame.h"
#include "platform/Clock.h"
#include "platform/Sync.h"
#include "platform/WinTypes.h"

class CAudioPlayManager;
class CDevControlB;
class CAudioProcesser;
class CAudioLevel;
class CAudioCodec;
class ISoundBackend;
class CVolumeIn;
class CVolumeOut;

// The stream facade's packet builder: returns the payload bytes it took (0 for length 0).
using AudioSendCallback = int (*)(void* ctx, ST_AUDIO_FRAME* frame);
// One encoded (or raw PCM) record-mix frame.
using AudioRecordCallback = int (*)(void* ctx, const void* data, int bytes);
// One 640-byte PCM record-mix frame.
using AudioMixCallback = int (*)(void* ctx, const void* pcm, int bytes);

// What the engine runs on; every member left empty takes the process's default.
struct AudioEngineEnv {
    ISoundBackend* backend = nullptr;  // the sound system the devices open
    qv::IClock* clock = nullptr;       // meters, time stamps, jitter buffers
    // 0: devices at their 48 kHz rate, converted at the edge; else the rate they open at.
    int deviceRate = 48000;
    // The mixer lines of the opened devices; empty: the sound server's, none for the null
    // and WAV-file sound systems (they have no volume to set).
    std::function<std::unique_ptr<CVolumeIn>()> makeVolumeIn;
    std::function<std::unique_ptr<CVolumeOut>()> makeVolumeOut;
};

class CAudioEngine {
public:
    static constexpr int kFrameBytes = 640;
    static constexpr int kSendBufferBytes = 1960;
    static constexpr int kSendHeadroom = 64;
    static constexpr int kSendCapacity = kSendBufferBytes - kSendHeadroom;  // 1,896
    static constexpr int kReportBytes = 32;

    explicit CAudioEngine(const AudioEngineEnv& env = {});
    CAudioEngine(const CAudioEngine&) = delete;
    CAudioEngine& operator=(const CAudioEngine&) = delete;

    // Nonzero on success; the callback gets each encoded capture frame.
    virtual int StartCapture(int device, void* ctx, AudioSendCallback fn);
    virtual void StopCapture();
    virtual int StartPlay(int device);
    virtual void StopPlay();
    // 1 when the id is known and *value was written, else 0 (and *value untouched).
    virtual int GetParam(DWORD id, int* value);
    virtual int SetParam(DWORD id, int* value);
    virtual int AddSource(WORD id);
    virtual int RemoveSource(WORD id);
    virtual BOOL HasSource(WORD id);
    // 1 when a member with the frame's sourceId is received (the packet is queued there).
    virtual int InsertPacket(ST_AUDIO_FRAME* frame);
    virtual int GetSourceVolume(WORD id);
    virtual int SetSourceVolume(WORD id, int volume);
    virtual int GetSourceLevel(WORD id);
    // 1 when the member exists and has statistics (the 32-byte block is written).
    virtual int GetRecvStats(WORD id, BYTE* block);
    // One receiver's 32-byte report about our stream.
    virtual void OnReport(const BYTE* block);
    // Codec 1 (or a null ctx/callback): the record mix goes out as raw PCM.
    virtual void SetRecordCallback(void* ctx, BYTE codecId, AudioRecordCallback fn);
    virtual void SetMixCallback(void* ctx, AudioMixCallback fn);
    virtual ~CAudioEngine();
    // From the device control: each processed 640-byte capture frame.
    virtual void OnCaptureFrame(short* pcm, DWORD bytes);
    // From the device control: fills the frame to be played; the bytes produced.
    virtual DWORD FillPlayFrame(short* pcm, DWORD bytes);

    // Inspection for tests.
    CAudioPlayManager& PlayManager() { return *m_play; }
    CDevControlB& DevControl() { return *m_dev; }

private:
    struct Callbacks {
        void* sendCtx = nullptr;
        AudioSendCallback send = nullptr;
        void* mixCtx = nullptr;
        AudioMixCallback mix = nullptr;
        void* recordCtx = nullptr;
        AudioRecordCallback record = nullptr;
    };
    Callbacks CurrentCallbacks();
    void RecordMix(const short* mix, DWORD bytes, const Callbacks& cb);

    AudioEngineEnv m_env;
    qv::IClock* m_clock;
    std::unique_ptr<CAudioPlayManager> m_play;
    std::unique_ptr<CDevControlB> m_dev;
    std::unique_ptr<CAudioProcesser> m_proc;
    // The send descriptor: its data starts kSendHeadroom bytes into the buffer, room for
    // the facade's packet header in front of the payload.
    std::vector<BYTE> m_sendBuffer;
    ST_AUDIO_FRAME m_send{};
    std::mutex m_meterLock;  // the capture meter: fed on the capture thread, read anywhere
    std::unique_ptr<CAudioLevel> m_captureLevel;
    // The callbacks and their contexts; copied out under this lock, called without it
    // (the record callback excepted, see SetRecordCallback).
    std::mutex m_callbackLock;
    Callbacks m_callbacks;
    BYTE m_recordCodec = 1;
    std::unique_ptr<CAudioCodec> m_recordEncoder;
    std::vector<short> m_localVoice;  // the local voice read back for the record mix
    std::vector<short> m_recordCopy;  // the played mix plus the local voice
    std::vector<BYTE> m_recordOut;    // the record encoder's output
    DWORD m_captureCount = 0;
    std::atomic<int> m_muted{0};
    std::atomic<int> m_loopback{0};
    std::atomic<int> m_sending{0};
    std::atomic<int> m_maySpeak{0};
    // Guards the record encoder; held while the record callback runs, so that once
    // SetRecordCallback returns the old callback is no longer called.
    qv::CCriticalSection m_lock;
};

// Creates the engine and makes it the process's engine; nullptr on failure.
CAudioEngine* CreateAudioEngine(const AudioEngineEnv& env = {});
// Destroys it; when it is the process's engine, that pointer is cleared.
void ReleaseAudioEngine(CAudioEngine* engine);
// The engine last created and not yet released, or nullptr.
CAudioEngine* GetAudioEngine();
