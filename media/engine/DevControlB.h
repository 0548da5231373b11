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
//
// A device whose stream breaks while it runs (the sound server went away) ends with an
// error; a watch thread notices, closes it and opens the same device again every
// kRetryMs of the engine's clock until it opens, so a restarted server is picked up
// without the user doing anything. A stop ends the retries.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "media/audio/AgcAns.h"
#include "media/audio/EchoFrontEnd.h"
#include "media/audio/WaveFormat.h"
#include "media/engine/AudioEngine.h"
#include "media/engine/AudioManagerBase.h"
#include "media/sound/AudioCapture.h"
#include "media/sound/AudioPlayer.h"
#include "platform/Sync.h"

class CDevControlB : public CAudioManagerBase {
public:
    static constexpr int kBlockBytes = 640;
    // The speakers' line of an output device.
    static constexpr int kSpeakersComponent = 4;
    // How often the watch thread looks at the devices (real time), and how far apart
    // its attempts to open a device that broke are (engine clock).
    static constexpr std::uint32_t kWatchMs = 100;
    static constexpr std::uint32_t kRetryMs = 1000;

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

    // Why the capture (or playback) device broke while it ran; empty while it runs, when
    // it was stopped, and once it has been opened again.
    std::string DeviceFault(bool capture);
    // The times a device that broke has been opened again.
    int Reopened(bool capture) const { return (capture ? m_captureWatch : m_playWatch).reopened.load(); }

    // Inspection for tests.
    CEchoFrontEnd& FrontEnd() { return m_audioProc; }
    const CAgcAns& AgcAns() const { return *m_pAgcAns; }

private:
    static int CaptureCallBack(void* ctx, CAudioBuffer** block);
    static void ProcessedFrame(void* ctx, short* pcm, int bytes);
    int SetNoiseSuppression(int value);
    int SetGainProfile(int value);
    // m_deviceLock held.
    bool OpenCapture(int device);
    bool OpenPlay(int device);
    void StartWatch();
    void Watch();
    struct Watched;
    template <typename Device>
    void WatchDevice(std::unique_ptr<Device>& device, Watched& watched, bool (CDevControlB::*open)(int),
                     std::uint32_t now);

    AudioEngineEnv m_env;
    CAudioEngine* m_owner;
    // Device starts and stops, and the mixer lines; never taken on a device thread.
    std::mutex m_deviceLock;
    std::unique_ptr<CAudioCapture> m_capture;
    std::unique_ptr<CAudioPlayer> m_player;
    // A device started and not stopped, whether or not it runs now.
    struct Watched {
        explicit Watched(const char* name) : what(name) {}
        const char* what;
        int device = -1;    // -1: none
        std::string fault;  // why it broke, until it opens again
        std::uint32_t retryAt = 0;
        std::atomic<int> reopened{0};
    };
    Watched m_captureWatch{"capture"};
    Watched m_playWatch{"playback"};

    std::thread m_watch;
    std::mutex m_watchLock;
    std::condition_variable m_watchWake;
    bool m_watchQuit = false;
    std::unique_ptr<CVolumeIn> m_volumeIn;
    // Uses of the microphone line, which the capture thread's level control shares with
    // setting 6. Taken after m_deviceLock: the capture thread cannot take that one, as a
    // device start holds it while it joins the capture thread.
    std::mutex m_volumeInLock;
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
