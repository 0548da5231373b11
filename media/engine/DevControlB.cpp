/*
 * Runs the capture and playback devices and the echo front end between them. A captured 640-byte
 * block goes into CEchoFrontEnd and comes back through ProcessedFrame, which applies noise
 * suppression and gain control when either is on and then hands the frame to the engine's
 * OnCaptureFrame. Each played block is first given to the front end as the echo reference, then
 * refilled from the engine's FillPlayFrame and post-processed. Starts and stops hold m_deviceLock.
 * The watch thread takes the same lock every kWatchMs to close a device that failed and reopen it
 * once kRetryMs of engine clock have passed.
 */
#include "media/engine/DevControlB.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string>

#include "common/TraceLog.h"
#include "media/audio/MixerLine.h"
#include "media/sound/AudioCapture.h"
#include "media/sound/AudioPlayer.h"
#include "media/sound/SoundBackends.h"
#include "media/sound/VolumeIn.h"
#include "media/sound/VolumeOut.h"

namespace {

// The microphone level control's view of the capture device's volume. The level control
// runs on the capture thread while setting 6 uses the same line from the caller's.
class InputLine : public IMixerLine {
public:
    // The volume object and the lock are borrowed. OpenCapture and the destructor detach this line
    // from the front end before either of them is reset.
    InputLine(CVolumeIn* volume, std::mutex& lock) : m_volume(volume), m_lock(lock) {}
    int GetVolume() override
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_volume->GetCurrentVolume();
    }
    int GetMinVolume() override
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_volume->GetMinVolume();
    }
    int GetMaxVolume() override
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_volume->GetMaxVolume();
    }
    bool SetVolume(int volume) override
    {
        // A negative level cannot become the unsigned volume, so it is refused before the lock is
        // taken.
        if (volume < 0)
            return false;
        std::lock_guard<std::mutex> guard(m_lock);
        m_volume->SetCurrentVolume(static_cast<unsigned>(volume));
        return true;
    }

private:
    CVolumeIn* m_volume;
    std::mutex& m_lock;
};

// Each row holds the target, the minimum gain and the maximum gain for gain profiles 1 to 3.
// SetGainProfile picks a row by value-1; the maximum gain grows by 2 from one row to the next.
struct GainProfile {
    double target, minGain, maxGain;
};
constexpr GainProfile kGainProfiles[3] = {{-10.0, -4.0, 14.0}, {-9.0, -4.0, 16.0}, {-8.0, -4.0, 18.0}};

// Writes *value only on success. Without a line, or when VolumeToPercent gives -1, it returns 0
// and leaves *value as it was.
int ReadPercent(CVolumeLine* line, int* value)
{
    if (line == nullptr)
        return 0;
    const int percent =
        CDevControlB::VolumeToPercent(line->GetCurrentVolume(), line->GetMinVolume(), line->GetMaxVolume());
    if (percent < 0)
        return 0;
    *value = percent;
    return 1;
}

// The null and WAV-file sound systems have no mixer: the sound server's lines would be
// some other device's.
bool HasMixer(ISoundBackend* backend)
{
    // With no backend given, the name of the default sound system decides.
    const std::string name = (backend != nullptr ? *backend : DefaultSoundBackend()).Name();
    return name != "null" && name != "wav";
}

// Percentages outside 0..100 are clamped by PercentToVolume. A line with an unusable range gives
// 0, and nothing is written.
int WritePercent(CVolumeLine* line, int percent)
{
    if (line == nullptr)
        return 0;
    const int volume = CDevControlB::PercentToVolume(percent, line->GetMinVolume(), line->GetMaxVolume());
    if (volume < 0)
        return 0;
    line->SetCurrentVolume(static_cast<unsigned>(volume));
    return 1;
}

}  // namespace

// The gain/noise stage and the echo front end both run at 16,000 Hz with 20 ms frames: 320
// samples, or kBlockBytes bytes. A failed front-end init is only traced, and the object is still
// built.
CDevControlB::CDevControlB(CAudioEngine* owner, const AudioEngineEnv& env)
    : m_env(env), m_owner(owner), m_pAgcAns(std::make_unique<CAgcAns>(16000, 20, false, false))
{
    if (!m_audioProc.init(16000, 20))
        WriteTraceLevel(TRACE_LEVEL_ERROR, " m_audioProc.init(16000,20) failed !");
    m_micControl = 0;
    // ProcessedFrame gets this object as its context; the destructor clears the callback again.
    m_audioProc.SetCallback(this, &CDevControlB::ProcessedFrame);
}

// The watch thread is told to quit and is joined first, because it reopens devices under
// m_deviceLock. After that the devices stop, and the front end drops its callback and microphone
// line before the mixer lines are destroyed.
CDevControlB::~CDevControlB()
{
    {
        std::lock_guard<std::mutex> guard(m_watchLock);
        m_watchQuit = true;
    }
    m_watchWake.notify_all();
    if (m_watch.joinable())
        m_watch.join();
    StopCapture();
    StopPlay();
    m_audioProc.SetCallback(nullptr, nullptr);
    m_audioProc.SetInputLine(nullptr);
    std::lock_guard<std::mutex> guard(m_deviceLock);
    m_inputLine.reset();
    m_volumeIn.reset();
    m_volumeOut.reset();
}

int CDevControlB::VolumeToPercent(int current, int minimum, int maximum)
{
    if (current < 0 || maximum <= minimum || current < minimum || current > maximum)
        return -1;
    const std::int64_t range = static_cast<std::int64_t>(maximum) - minimum;
    return static_cast<int>(((static_cast<std::int64_t>(current) - minimum) * 100 + range / 2) / range);
}

// The percentage is clamped to 0..100 first, so 150 acts as 100. Example: 43 % of 0..7 is 0 +
// (7*43 + 50) / 100 = 351 / 100 = 3, which undoes the example above.
int CDevControlB::PercentToVolume(int percent, int minimum, int maximum)
{
    if (maximum <= minimum || minimum < 0)
        return -1;
    const std::int64_t range = static_cast<std::int64_t>(maximum) - minimum;
    const std::int64_t p = std::clamp(percent, 0, 100);
    return static_cast<int>(minimum + (range * p + 50) / 100);
}

// The watched device is cleared before the open, so a failed start leaves nothing to retry. Only a
// successful open records the device and makes sure the watch thread is running.
int CDevControlB::StartCapture(int device)
{
    std::lock_guard<std::mutex> guard(m_deviceLock);
    m_captureWatch.device = -1;
    m_captureWatch.fault.clear();
    if (!OpenCapture(device)) {
        WriteTraceLevel(TRACE_LEVEL_ERROR, "<CDevControlB::StartCapture>,m_pAudioRec->StartCapture nCapDevID = %d\n",
                        device);
        return 0;
    }
    m_captureWatch.device = device;
    StartWatch();
    return 1;
}

bool CDevControlB::OpenCapture(int device)
{
    // The microphone line of this device, for setting 6 and the level control.
    m_audioProc.SetInputLine(nullptr);
    // The front end lets go of the old line before that line is destroyed, so the level control
    // never calls into a freed line.
    m_inputLine.reset();
    // The mixer object is made once and reused by later opens. A factory from the environment
    // takes precedence; otherwise a real CVolumeIn is made only when the sound system has a mixer.
    if (!m_volumeIn && (m_env.makeVolumeIn || HasMixer(m_env.backend)))
        m_volumeIn = m_env.makeVolumeIn ? m_env.makeVolumeIn() : std::make_unique<CVolumeIn>();
    // Only a nonzero Open result attaches the line. Otherwise the front end runs with no input
    // line.
    if (m_volumeIn && m_volumeIn->Open(device) != 0) {
        m_inputLine = std::make_unique<InputLine>(m_volumeIn.get(), m_volumeInLock);
        m_audioProc.SetInputLine(m_inputLine.get());
    }

    // The running capture is stopped before a new one starts, possibly on the same device.
    if (m_capture) {
        m_capture->Stop();
        m_capture.reset();
    }
    // The new capture is kept only once it has started. After a failure m_capture stays empty,
    // which the watch thread reads as a device to reopen.
    auto capture = std::make_unique<CAudioCapture>(m_env.backend, m_env.clock, m_env.deviceRate);
    capture->SetCallback(this, &CDevControlB::CaptureCallBack);
    if (!capture->StartCapture(device, &m_format, kBlockBytes))
        return false;
    m_capture = std::move(capture);
    return true;
}

void CDevControlB::StopCapture()
{
    // The capture is moved out under the lock and stopped after the lock is released, so Stop
    // never runs while m_deviceLock is held. Clearing the watched device also ends any retries.
    std::unique_ptr<CAudioCapture> capture;
    {
        std::lock_guard<std::mutex> guard(m_deviceLock);
        capture = std::move(m_capture);
        m_captureWatch.device = -1;
        m_captureWatch.fault.clear();
    }
    if (capture)
        capture->Stop();
}

// Works like StartCapture, for the playback device.
int CDevControlB::StartPlay(int device)
{
    std::lock_guard<std::mutex> guard(m_deviceLock);
    m_playWatch.device = -1;
    m_playWatch.fault.clear();
    if (!OpenPlay(device))
        return 0;
    m_playWatch.device = device;
    StartWatch();
    return 1;
}

// Unlike capture, the callback is set only after Start succeeds. The speakers' mixer line opens
// after the player is kept, and its result does not change the return value.
bool CDevControlB::OpenPlay(int device)
{
    if (m_player) {
        m_player->Stop();
        m_player.reset();
    }
    auto player = std::make_unique<CAudioPlayer>(m_env.backend, m_env.clock, m_env.deviceRate);
    if (!player->Start(device, &m_format, kBlockBytes))
        return false;
    player->SetCallback(&CDevControlB::AudioReadCallBack, this);
    m_player = std::move(player);
    if (!m_volumeOut && (m_env.makeVolumeOut || HasMixer(m_env.backend)))
        m_volumeOut = m_env.makeVolumeOut ? m_env.makeVolumeOut() : std::make_unique<CVolumeOut>();
    if (m_volumeOut)
        m_volumeOut->Open(device, kSpeakersComponent);
    return true;
}

void CDevControlB::StopPlay()
{
    std::unique_ptr<CAudioPlayer> player;
    {
        std::lock_guard<std::mutex> guard(m_deviceLock);
        player = std::move(m_player);
        m_playWatch.device = -1;
        m_playWatch.fault.clear();
    }
    if (player)
        player->Stop();
}

// Returns a copy taken under the lock, because the watch thread writes the fault text.
std::string CDevControlB::DeviceFault(bool capture)
{
    std::lock_guard<std::mutex> guard(m_deviceLock);
    return (capture ? m_captureWatch : m_playWatch).fault;
}

// Called with m_deviceLock held. A joinable thread is already running, so there is at most one
// watch thread until the destructor joins it.
void CDevControlB::StartWatch()
{
    if (m_watch.joinable())
        return;
    m_watch = std::thread(&CDevControlB::Watch, this);
}

void CDevControlB::Watch()
{
    std::unique_lock<std::mutex> wait(m_watchLock);
    // wait_for returns true as soon as m_watchQuit is set, which ends the loop. The watch lock is
    // dropped during each check, so the destructor can set the flag while a check is running.
    while (!m_watchWake.wait_for(wait, std::chrono::milliseconds(kWatchMs), [this] { return m_watchQuit; })) {
        wait.unlock();
        {
            std::lock_guard<std::mutex> guard(m_deviceLock);
            // Retry times use the engine clock, so a manual clock decides when reopens happen. The
            // kWatchMs poll stays in real time.
            const std::uint32_t now = m_env.clock->TickMs();
            WatchDevice(m_capture, m_captureWatch, &CDevControlB::OpenCapture, now);
            WatchDevice(m_player, m_playWatch, &CDevControlB::OpenPlay, now);
        }
        wait.lock();
    }
}

template <typename Device>
void CDevControlB::WatchDevice(std::unique_ptr<Device>& device, Watched& watched, bool (CDevControlB::*open)(int),
                               std::uint32_t now)
{
    // A failed device is closed and its retry is set kRetryMs later. The fault text stays until a
    // reopen succeeds. Example: a failure seen at tick 1000 sets retryAt to 2000, and no open is
    // tried until TickDiff(now, 2000) is no longer negative.
    if (device && device->Failed()) {
        watched.fault = device->ErrorText();
        if (watched.fault.empty())
            watched.fault = "the device stopped";
        WriteTraceLevel(TRACE_LEVEL_ERROR, "<CDevControlB::Watch>,%s device %d ended: %s\n", watched.what,
                        watched.device, watched.fault.c_str());
        device->Stop();
        device.reset();
        watched.retryAt = now + kRetryMs;
        return;
    }
    // Nothing happens while a device runs, when no device was started (-1, which is also the value
    // after a stop) or before retryAt.
    if (device || watched.device < 0 || qv::TickDiff(now, watched.retryAt) < 0)
        return;
    // A failed open pushes the next attempt another kRetryMs out, so each device gets one attempt
    // per retry period.
    if (!(this->*open)(watched.device)) {
        watched.retryAt = now + kRetryMs;
        return;
    }
    WriteTraceLevel(TRACE_LEVEL_IMPORTANT, "<CDevControlB::Watch>,%s device %d open again\n", watched.what,
                    watched.device);
    watched.fault.clear();
    // reopened is atomic because Reopened reads it without any lock.
    ++watched.reopened;
}

int CDevControlB::CaptureCallBack(void* ctx, CAudioBuffer** block)
{
    return static_cast<CDevControlB*>(ctx)->HandleCapAudioData(block);
}

int CDevControlB::HandleCapAudioData(CAudioBuffer** block)
{
    if (block == nullptr || *block == nullptr)
        return 0;
    // Only blocks of exactly kBlockBytes go on; a block of any other size is traced and refused
    // with 0.
    if ((*block)->size != kBlockBytes) {
        WriteTraceLevel(TRACE_LEVEL_ERROR, "CAudioManagerBase::HandleCapAudioData dataLen  Size Error!\n");
        return 0;
    }
    // The processed frame comes back through ProcessedFrame, one frame later.
    return m_audioProc.CaptureEntry(block) ? 1 : 0;
}

// Runs on the capture thread. m_lock is taken only while a stage is on; it keeps settings 1 and 3
// from reconfiguring CAgcAns in the middle of a frame. The work is done in place on bytes/2 16-bit
// samples, and the engine receives the frame either way.
void CDevControlB::ProcessedFrame(void* ctx, short* pcm, int bytes)
{
    auto* self = static_cast<CDevControlB*>(ctx);
    if (self->m_processing) {
        std::lock_guard<qv::CCriticalSection> guard(self->m_lock);
        self->m_pAgcAns->Process(pcm, pcm, static_cast<std::uint32_t>(bytes / 2));
    }
    self->m_owner->OnCaptureFrame(pcm, static_cast<DWORD>(bytes));
}

int CDevControlB::AudioReadCallBack(void* ctx, CAudioBuffer** block)
{
    // A null block, an empty block or a null context is traced and refused before ReadData is
    // reached.
    const DWORD length = block != nullptr && *block != nullptr ? (*block)->size : 0;
    if (length == 0 || ctx == nullptr) {
        WriteTraceLevel(TRACE_LEVEL_ERROR, "<CDevControlB::AudioReadCallBack>,Param error,dwDataLen = %d,lpObj = %d\n",
                        static_cast<int>(length), ctx != nullptr ? 1 : 0);
        return 0;
    }
    return static_cast<CDevControlB*>(ctx)->ReadData(block);
}

int CDevControlB::ReadData(CAudioBuffer** block)
{
    if (block == nullptr || *block == nullptr)
        return 0;
    if ((*block)->size != kBlockBytes) {
        WriteTraceLevel(TRACE_LEVEL_ERROR, "CAudioManagerBase::ReadData dataLen  Size Error!\n");
        // Nothing of it is played again.
        (*block)->size = 0;
        return 0;
    }
    // The played block stays as the echo reference; an empty one comes back to fill.
    m_audioProc.FarEntry(block);
    // The block pointer is read only after FarEntry, which may have put another buffer in its
    // place.
    CAudioBuffer* out = *block;
    const DWORD made = m_owner->FillPlayFrame(out->Samples(), kBlockBytes);
    // A short fill from the engine is padded with silence, so the device always gets a full block.
    if (made < kBlockBytes)
        std::fill(out->data + made, out->data + kBlockBytes, 0);
    m_audioProc.FarPostProcess(out->Samples(), kBlockBytes);
    out->size = kBlockBytes;
    return 1;
}

// Values 1 to 4 choose strength value-1 and turn suppression on; any other value turns it off.
// m_processing is recomputed from both stages, so ProcessedFrame skips CAgcAns while neither is
// on. Returns 1 on every path, even when init_ans fails.
int CDevControlB::SetNoiseSuppression(int value)
{
    if (value == m_noise)
        return 1;
    std::lock_guard<qv::CCriticalSection> guard(m_lock);
    if (value >= 1 && value <= 4) {
        if (!m_pAgcAns->init_ans(value - 1))
            WriteTraceLevel(TRACE_LEVEL_ERROR, "m_pAgcAns->init_ans(%d) false!\n", value - 1);
        WriteTraceLevel(TRACE_LEVEL_INFO, "m_pAgcAns->init_ans(%d)\n", value - 1);
        m_pAgcAns->EnableNoiseSuppression(true);
    } else {
        m_pAgcAns->EnableNoiseSuppression(false);
    }
    m_noise = value;
    m_processing = m_pAgcAns->NoiseSuppressionOn() || m_pAgcAns->GainControlOn();
    return 1;
}

// A value outside 1..3, or a SetAgc call that refuses the row, turns gain control off and stores
// 0, which GetParam(3) then reports. Example: value 2 sets target -9 with gains from -4 to 16.
int CDevControlB::SetGainProfile(int value)
{
    std::lock_guard<qv::CCriticalSection> guard(m_lock);
    int profile = 0;
    if (value >= 1 && value <= 3) {
        const GainProfile& p = kGainProfiles[value - 1];
        if (m_pAgcAns->SetAgc(p.target, p.minGain, p.maxGain))
            profile = value;
    }
    m_pAgcAns->EnableGainControl(profile != 0);
    m_gainProfile = profile;
    m_processing = m_pAgcAns->NoiseSuppressionOn() || m_pAgcAns->GainControlOn();
    return 1;
}

// Settings 5 to 7 take m_deviceLock because device opens replace the mixer lines. Setting 6 also
// takes m_volumeInLock, after m_deviceLock, because the capture thread's level control uses that
// line. Ids outside 1..8 give 0 and leave *value alone.
int CDevControlB::GetParam(DWORD id, int* value)
{
    if (value == nullptr)
        return 0;
    switch (id) {
    case 1: *value = m_noise; return 1;
    case 2: *value = m_audioProc.EchoCancellation() ? 1 : 0; return 1;
    case 3: *value = m_gainProfile; return 1;
    case 4: *value = m_micControl; return 1;
    case 5: {
        std::lock_guard<std::mutex> guard(m_deviceLock);
        return ReadPercent(m_volumeOut.get(), value);
    }
    case 6: {
        std::lock_guard<std::mutex> guard(m_deviceLock);
        std::lock_guard<std::mutex> line(m_volumeInLock);
        return ReadPercent(m_volumeIn.get(), value);
    }
    case 7: {
        std::lock_guard<std::mutex> guard(m_deviceLock);
        if (!m_volumeOut)
            return 0;
        *value = m_volumeOut->GetMute();
        return 1;
    }
    case 8: *value = m_bypass; return 1;
    default: return 0;
    }
}

// Setting 5 and setting 6 write percentages through WritePercent, and setting 7 mutes with 1 or 0.
// Setting 8 stores the bypass and applies it, yet returns 0.
int CDevControlB::SetParam(DWORD id, int* value)
{
    if (value == nullptr)
        return 0;
    const int v = *value;
    switch (id) {
    case 1: return SetNoiseSuppression(v);
    case 2: m_audioProc.SetEchoCancellation(v != 0); return 1;
    case 3: return SetGainProfile(v);
    case 4:
        m_micControl = v;
        m_audioProc.SetMicLevelControl(v != 0);
        return 1;
    case 5: {
        std::lock_guard<std::mutex> guard(m_deviceLock);
        return WritePercent(m_volumeOut.get(), v);
    }
    case 6: {
        std::lock_guard<std::mutex> guard(m_deviceLock);
        std::lock_guard<std::mutex> line(m_volumeInLock);
        return WritePercent(m_volumeIn.get(), v);
    }
    case 7: {
        std::lock_guard<std::mutex> guard(m_deviceLock);
        return m_volumeOut ? m_volumeOut->SetMute(v != 0 ? 1 : 0) : 0;
    }
    case 8:
        m_bypass = v != 0 ? 1 : 0;
        m_audioProc.SetCaptureBypass(v != 0);
        return 0;
    default: return 0;
    }
}
