#pragma once
// What the streaming tests watch a receiver through: a window that reads the clip's frame
// number from every picture drawn into it, and a sound system whose playback devices keep
// real time and note when each beep of the clip is heard.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

#include "media/sound/ISoundBackend.h"
#include "media/video/IVideoRenderTarget.h"
#include "platform/Clock.h"
#include "streaming/QVStream.h"

// Polls a condition every few milliseconds until it holds or the time is up.
bool WaitUntil(const std::function<bool()>& condition, int ms = 20000);

// Counts the logins a stream session reports.
class LoginCounter : public IStreamNotify {
public:
    void OnNetEvent(int event, int) override { m_logins += event == NET_EVENT_LOGIN_OK ? 1 : 0; }
    int Count() const { return m_logins.load(); }

private:
    std::atomic<int> m_logins{0};
};

// Every event a stream session reports, in order.
class StreamEvents : public IStreamNotify {
public:
    void OnNetEvent(int event, int) override;
    int Count(int event);

private:
    std::mutex m_lock;  // guards m_events
    std::vector<int> m_events;
};

// A conference recorder's media records, with the tick each came at.
class MediaRecords : public IRecordMediaSink {
public:
    struct Record {
        std::uint32_t tick;
        DWORD flag;
        std::vector<BYTE> bytes;
    };
    void WriteMedia(DWORD flag, const void* data, DWORD length) override
    {
        const BYTE* p = static_cast<const BYTE*>(data);
        std::lock_guard<std::mutex> lock(m_lock);
        m_records.push_back({qv::GetTickCount(), flag, std::vector<BYTE>(p, p + length)});
    }
    std::vector<Record> Records()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_records;
    }

private:
    std::mutex m_lock;
    std::vector<Record> m_records;
};

class TestWindow : public IVideoRenderTarget, public IMediaFileNotify {
public:
    struct Shown {
        std::uint32_t tick;
        int frame;  // the clip's frame number, -1 when unreadable
        int width = 0;
        int height = 0;
    };
    struct Tracks {
        BOOL video;
        BOOL audio;
    };

    void GetClientRect(LONG* width, LONG* height) override
    {
        *width = 320;
        *height = 240;
    }
    void PresentPicture(const BYTE* rgb32, int width, int height, int stride, LONG, LONG, LONG, LONG) override;
    void OnFirstPicture() override {}
    void OnReceiveRate(int, int) override {}
    void OnStreamTracks(BOOL hasVideo, BOOL hasAudio) override;
    void OnMediaEnd() override;
    void OnMediaTracks(BOOL, BOOL) override {}

    std::vector<Shown> Pictures();
    // What the library said of streams with a track missing.
    std::vector<Tracks> TrackReports();
    std::size_t Count();
    // How often the shared file was told to have ended.
    int Ends();
    int LastFrame();

private:
    std::mutex m_lock;  // guards the lists
    std::vector<Shown> m_shown;
    std::vector<Tracks> m_tracks;
    int m_ends = 0;
};

class BeepListener : public ISoundBackend {
public:
    const char* Name() const override { return "beeps"; }
    std::vector<SoundDeviceInfo> CaptureDevices() override { return {}; }
    std::vector<SoundDeviceInfo> PlaybackDevices() override { return {{"beeps", "beeps"}}; }
    std::unique_ptr<ISoundStream> OpenCapture(int, int, std::string& error) override
    {
        error = "no capture";
        return nullptr;
    }
    std::unique_ptr<ISoundStream> OpenPlayback(int device, int rate, std::string& error) override;

    // Ticks at which beeps were first heard, per stream opened (in the order they opened).
    std::vector<std::vector<std::uint32_t>> Beeps();
    long SamplesHeard();

private:
    friend class BeepStream;
    std::mutex m_lock;  // guards the lists
    std::vector<std::vector<std::uint32_t>> m_beeps;
    long m_samples = 0;
};

// How far apart sound and picture were, in ms, from the beeps heard and the pictures shown
// (picture later: positive); for each beep with pictures around it.
std::vector<int> SyncErrors(const std::vector<std::uint32_t>& beeps, const std::vector<TestWindow::Shown>& pictures,
                            int fps);
