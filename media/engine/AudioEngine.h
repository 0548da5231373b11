#pragma once
// The process's audio engine: the capture and playback devices, the capture chain (echo
// front end, gain control, noise suppression, send processor), one jitter buffer per
// received member, the mix that is played and the record mix. It works in 16 kHz mono
// 16-bit PCM, in 20 ms frames of 640 bytes.
//
// The send, record and raw-mix callbacks run on the device threads (capture and
// playback) with no lock of the engine held. Slots are called from any thread.

#include <functional>
#include <memory>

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

private:
    AudioEngineEnv m_env;
};

// Creates the engine and makes it the process's engine; nullptr on failure.
CAudioEngine* CreateAudioEngine(const AudioEngineEnv& env = {});
// Destroys it; when it is the process's engine, that pointer is cleared.
void ReleaseAudioEngine(CAudioEngine* engine);
// The engine last created and not yet released, or nullptr.
CAudioEngine* GetAudioEngine();
