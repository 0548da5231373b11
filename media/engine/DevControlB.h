#pragma once
// The engine's device side: the capture and playback devices, the echo front end
// between them, gain control and noise suppression after it, the mixer lines of the
// opened devices and the device-level settings 1 to 8:
//   1 noise suppression (1-4: strength value-1), 2 echo cancellation, 3 gain profile
//   (1-3), 4 microphone level control, 5 speaker volume %, 6 microphone volume %,
//   7 speaker mute, 8 capture bypass.
//
// The device threads run the two chains; the processed capture frame goes to the
// engine's OnCaptureFrame and the frame to play comes from its FillPlayFrame, both with
// no lock of ours held.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "media/audio/AgcAns.h"
#include "media/audio/EchoFrontEnd.h"
#include "media/audio/WaveFormat.h"
#include "media/engine/AudioEngine.h"
#include "media/engine/AudioManagerBase.h"
#include "media/sound/IAudioCaptureDevice.h"
#include "media/sound/IAudioPlayDevice.h"
#include "platform/Sync.h"

class CDevControlB : public CAudioManagerBase {
public:
    static constexpr int kBlockBytes = 640;
    // The speakers' line of an output device.
    static constexpr int kSpeakersComponent = 4;

    CDevControlB(CAudioEngine* owner, const AudioEngineEnv& env);
    CDevControlB(const CDevControlB&) = delete;
    CDevControlB& operator=(const CDevControlB&) = delete;

    int StartCapture(int device) override;
    void StopCapture() override;
    int StartPlay(int device) override;
    void StopPlay() override;
    int GetParam(DWORD id, int* value) override;
    int SetParam(DWORD id, int* value) override;
    ~CDevControlB() override;
    int HandleCapAudioData(CAudioBuffer** block) override;
    int ReadData(CAudioBuffer** block) override;

    // The playback device's callback.
    static int AudioReadCallBack(void* ctx, CAudioBuffer** block);

    // A mixer line's position as a percentage, and a percentage as a position, rounded to
    // the nearest step; -1 when the range or position cannot be used.
    static int VolumeToPercent(int current, int minimum, int maximum);
    static int PercentToVolume(int percent, int minimum, int maximum);

    // Inspection for tests.
    CEchoFrontEnd& FrontEnd() { return m_audioProc; }
    const CAgcAns& AgcAns() const { return *m_pAgcAns; }

private:
    static int CaptureCallBack(void* ctx, CAudioBuffer** block);
    static void ProcessedFrame(void* ctx, short* pcm, int bytes);
    int SetNoiseSuppression(int value);
    int SetGainProfile(int value);

    AudioEngineEnv m_env;
    CAudioEngine* m_owner;
    // Device starts and stops, and the mixer lines; never taken on a device thread.
    std::mutex m_deviceLock;
    std::unique_ptr<IAudioCaptureDevice> m_capture;
    std::unique_ptr<IAudioPlayDevice> m_player;
    std::unique_ptr<CVolumeIn> m_volumeIn;
    std::unique_ptr<CVolumeOut> m_volumeOut;
    std::unique_ptr<IMixerLine> m_inputLine;  // the microphone line for the level control

    CEchoFrontEnd m_audioProc;
    // The gain control and noise suppressor, rebuilt by settings 1 and 3.
    qv::CCriticalSection m_lock;
    std::unique_ptr<CAgcAns> m_pAgcAns;
    WAVEFORMATEX m_format;

    std::atomic<int> m_noise{0};
    std::atomic<int> m_gainProfile{0};
    std::atomic<int> m_micControl{0};
    std::atomic<int> m_bypass{0};
    std::atomic<bool> m_processing{false};  // noise suppression or gain control on
};
