#pragma once
// What the engine tests share: a sound system in memory (a microphone that plays a
// given signal at real-time pace, a speaker that keeps what it is given), mixer lines
// in memory, and raw 16 kHz frames.

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "media/audio/AudioFrame.h"
#include "media/sound/ISoundBackend.h"
#include "media/sound/VolumeIn.h"
#include "media/sound/VolumeOut.h"

namespace enginetest {

class MemorySoundBackend : public ISoundBackend {
public:
    const char* Name() const override { return "memory"; }
    std::vector<SoundDeviceInfo> CaptureDevices() override { return {{"mic", "Memory microphone"}}; }
    std::vector<SoundDeviceInfo> PlaybackDevices() override { return {{"speaker", "Memory speaker"}}; }
    std::unique_ptr<ISoundStream> OpenCapture(int device, int rate, std::string& error) override;
    std::unique_ptr<ISoundStream> OpenPlayback(int device, int rate, std::string& error) override;

    // What the microphone gives (at the rate it is opened at), then silence.
    void SetMicrophone(std::vector<short> samples);
    std::vector<short> Played();
    // Waits (generous real limit) until the speaker got n samples.
    bool WaitPlayed(std::size_t n, int timeoutMs);

    // For the streams.
    void Take(short* out, int count);
    void Keep(const short* in, int count);

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::vector<short> m_mic;
    std::size_t m_micPos = 0;
    std::vector<short> m_played;
};

// A mixer line in memory: the volume and mute the engine sets, in the given range.
struct LineState {
    int minimum = 0;
    int maximum = 65536;
    int volume = 32768;
    int mute = 0;
    bool opens = true;
    bool open = false;
};

class MemoryVolumeIn : public CVolumeIn {
public:
    explicit MemoryVolumeIn(LineState* state) : m_state(state) {}
    int Open(int) override { return (m_state->open = m_state->opens) ? 1 : 0; }
    void Close() override { m_state->open = false; }
    int GetMinVolume() override { return m_state->open ? m_state->minimum : -1; }
    int GetMaxVolume() override { return m_state->open ? m_state->maximum : -1; }
    int GetCurrentVolume() override { return m_state->open ? m_state->volume : -1; }
    void SetCurrentVolume(unsigned v) override { m_state->volume = static_cast<int>(v); }

private:
    LineState* m_state;
};

class MemoryVolumeOut : public CVolumeOut {
public:
    explicit MemoryVolumeOut(LineState* state) : m_state(state) {}
    int Open(int, int) override { return (m_state->open = m_state->opens) ? 1 : 0; }
    void Close() override { m_state->open = false; }
    int GetMinVolume() override { return m_state->open ? m_state->minimum : -1; }
    int GetMaxVolume() override { return m_state->open ? m_state->maximum : -1; }
    int GetCurrentVolume() override { return m_state->open ? m_state->volume : -1; }
    void SetCurrentVolume(unsigned v) override { m_state->volume = static_cast<int>(v); }
    int SetMute(int mute) override
    {
        m_state->mute = mute;
        return 1;
    }
    int GetMute() override { return m_state->mute; }

private:
    LineState* m_state;
};

// A raw 16 kHz frame (codec 1) of member `source` holding `value` in every sample.
struct RawFrame {
    RawFrame(WORD source, WORD sequence, short value, int samples = 320);
    RawFrame(const RawFrame&) = delete;
    RawFrame& operator=(const RawFrame&) = delete;
    std::vector<short> pcm;
    ST_AUDIO_FRAME frame{};
};

std::vector<short> Tone(int rate, double hz, int samples, double amplitude);
// Index of the first sample whose magnitude exceeds `threshold`, or v.size().
std::size_t Onset(const std::vector<short>& v, int threshold);
double Rms(const short* v, std::size_t n);

}  // namespace enginetest

namespace enginetest {
// The share of a window's power that is a sine of `hz` (1 for a pure tone).
double ToneShare(const short* v, std::size_t n, double hz, int rate);
}  // namespace enginetest
