#pragma once
// Stands between the capture and playback chains: high-passes both, pairs each captured
// frame with a played one, cancels the echo in 2 ms blocks, runs the microphone level
// control and hands the processed capture frame on. Captured audio always leaves one
// pairing (20 ms) late, whether cancellation is on or not.
//
// The device entries may run on the capture and the playback thread at once. Processed
// frames reach the callback with no lock of the front end held, in the order they were
// made: a frame made while another thread is handing frames out is queued and handed out
// by that thread. The callback may call back into the front end.

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <thread>
#include <vector>

#include "media/audio/AudioBuffer.h"
#include "media/audio/AudioMath.h"
#include "media/audio/EchoCanceller.h"
#include "media/audio/HighPassFilter.h"
#include "media/audio/MicLevelControl.h"
#include "media/audio/VoiceDetector.h"
#include "platform/Sync.h"

class CEchoFrontEnd {
public:
    using FrameCallback = void (*)(void* ctx, short* pcm, int bytes);

    CEchoFrontEnd();
    ~CEchoFrontEnd();
    CEchoFrontEnd(const CEchoFrontEnd&) = delete;
    CEchoFrontEnd& operator=(const CEchoFrontEnd&) = delete;

    // Only (16000, 20) is accepted.
    bool init(int rate, int frameMs);
    // Once it returns, the old callback is no longer running (unless called from inside
    // it): so never call it holding a lock that the callback takes.
    void SetCallback(void* ctx, FrameCallback fn);

    // Device entries: the block handed in is kept (queued) and *block receives a free
    // buffer in its place. False when the block is not processed (wrong size, not ready).
    bool CaptureEntry(CAudioBuffer** block);
    bool FarEntry(CAudioBuffer** block);
    // On the frame about to be played: dither an all-zero frame, then high-pass it.
    void FarPostProcess(short* pcm, std::uint32_t bytes);

    // The switches come from the settings threads while the device threads run.
    void SetEchoCancellation(bool on) { m_echoOn = on; }
    bool EchoCancellation() const { return m_echoOn; }
    void SetCaptureBypass(bool on) { m_bypass = on; }
    void SetMicLevelControl(bool on) { m_micOn = on; }
    bool MicLevelControl() const { return m_micOn; }
    void SetInputLine(IMixerLine* line);
    bool Ready() const { return !m_notReady; }

    // A delay-tracker request: -1 drop the next played frame, +1 the next captured one.
    void RequestDrop(int request);
    std::size_t Queued();
    const CEchoCanceller& Canceller() const { return m_canceller; }

    static constexpr int kFrameSamples = 320;
    static constexpr int kFrameBytes = 640;

private:
    // A processed frame on its way to the callback.
    struct OutFrame {
        std::array<short, kFrameSamples> pcm;
        int bytes = 0;
    };

    bool Entry(CAudioBuffer** block, bool capture);
    bool EntryLocked(CAudioBuffer** block, bool capture);
    // Under m_lock: queues a copy of the frame for the callback.
    void Emit(const short* pcm, int bytes);
    // Without m_lock: hands the queued frames to the callback, unless another thread
    // is doing so already.
    void Deliver();
    void Pair();
    void ProcessPair(CAudioBuffer* nearBlock, CAudioBuffer* farBlock);
    void Release(CAudioBuffer* b);

    // Guards everything below that is not atomic; never held while the callback runs.
    qv::CCriticalSection m_lock;
    void* m_ctx = nullptr;
    FrameCallback m_callback = nullptr;
    std::deque<std::unique_ptr<OutFrame>> m_out;  // oldest first
    std::vector<std::unique_ptr<OutFrame>> m_outFree;
    bool m_delivering = false;  // a thread is handing m_out to the callback
    std::thread::id m_deliverer;
    std::condition_variable_any m_delivered;
    std::atomic<bool> m_notReady{true};
    std::atomic<bool> m_echoOn{false};
    std::atomic<bool> m_bypass{false};
    std::atomic<bool> m_micOn{true};
    bool m_dropNextFar = false;
    bool m_dropNextNear = false;
    std::deque<CAudioBuffer*> m_queue;  // oldest first, at most 3
    std::vector<CAudioBuffer*> m_free;
    CVoiceDetector m_playVad;
    CVoiceDetector m_captureVad;
    CHighPassFilter m_captureHp;
    CHighPassFilter m_playHp;
    std::vector<short> m_savedNear;
    std::vector<short> m_dither;
    CEchoCanceller m_canceller;
    CMicLevelControl m_mic;
    qv::audio::Dither m_random;
};
