#pragma once
// The receiver: takes a stream header and the stream's pieces, puts the pieces together
// into frames, opens the decoders the header names, and plays sound and pictures on the
// window and sound device it was given. Sound sets the pace: audio frames go to the
// device as it drains, and pictures are released to the paced picture output only as far
// as the sound has got, less a margin; pictures that fall behind are dropped. Without
// sound the pictures set the pace themselves. Queues that grow too long are halved, and
// each has a hard limit in bytes at which its oldest frames go. Frames of a track that is
// not open (not declared, decoder failed, no window for pictures) are dropped on arrival.
//
// Open and OnData come from one feeding thread at a time (the connection manager's
// command thread, or a recording's playback); a decode thread, a sync thread and the
// paced picture thread do the rest.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "streaming/DmoAudioDecoder.h"
#include "streaming/DmoVideoDecoder.h"
#include "streaming/NetManager.h"
#include "streaming/QVAudioPlayer.h"
#include "streaming/QVFrmMaker.h"
#include "streaming/QVStream.h"
#include "streaming/QVVideoPlayer.h"
#include "streaming/StreamSample.h"
#include "streaming/VideoPlayMgr.h"

class CQVAVCptWith : public CQVFrmMaker, public IStreamReceiver {
public:
    CQVAVCptWith() = default;
    ~CQVAVCptWith() override;

    BOOL SetPlayer(HWND window, int soundDevice);
    // 0 when the header equals the one playing; E_FAIL for a bad header; else whether a
    // player started (1/0).
    HRESULT Open(const BYTE* header, std::size_t length) override;
    // Serialised with Open and Close: a recording's reader and the playback's own thread
    // feed one receiver.
    HRESULT OnData(const BYTE* data, std::size_t length) override
    {
        std::lock_guard<std::mutex> lock(m_openLock);
        return CQVFrmMaker::OnData(data, length);
    }
    HRESULT Close();
    BOOL ChangePlayerSize() { return m_videoPlayer.ChangePlayerSize(); }

    // Audio frames played, and stream headers refused as broken (pieces: Dropped()).
    long AudioFramesPlayed() const { return m_audioPlayed.load(); }
    long HeadersRefused() const { return m_headersRefused.load(); }
    // Frames dropped on arrival: for a track the header did not declare, whose decoder did
    // not open, or that has no window to show it (or while closed); and the oldest frames
    // dropped because a queue was full.
    long FramesRefused() const { return m_framesRefused.load(); }
    long QueueDrops() const { return m_queueDrops.load(); }

protected:
    HRESULT OnFrame(CNSSBuffer* frame, BYTE sequence) override;

private:
    HRESULT CloseLocked();
    void InternalInitDecoder();
    BOOL InternalInitPlayer();
    void ThreadProc();
    void ThreadProc2();
    void PlayStep();
    void HalveAudioBuffer();
    // The sound clock moves to the end of a sample played or dropped (decode thread).
    void FollowSoundClock(const CAudioSample& sample);
    void PlayAudioSample(const CAudioSample& sample);
    // Hands the queued pictures up to limit to the output (m_videoLock held); what is left.
    std::size_t PushDueLocked(DWORD limit, const char* who);
    void CooperateAsAudio();
    void CooperateAsVideo();
    void CutVideo();
    void Wake();

    std::thread m_decodeThread;
    std::thread m_syncThread;
    std::mutex m_wakeLock;  // guards the signal counts and m_stop
    std::condition_variable m_wakeDecode;
    std::condition_variable m_wakeSync;
    bool m_stop = true;
    int m_decodeSignals = 0;  // queued frames and refills not yet looked at
    bool m_audioPlayedSignal = false;
    bool m_audioJumpedSignal = false;

    std::mutex m_videoLock;  // guards m_videoQueue and m_videoClock
    CSampleQueue<VideoSamplePtr> m_videoQueue;
    std::mutex m_audioLock;  // guards m_audioQueue
    CSampleQueue<AudioSamplePtr> m_audioQueue;

    std::mutex m_openLock;  // Open, Close, OnData and SetPlayer against each other
    BYTE m_version = 0;
    bool m_hasVideo = false;
    bool m_hasAudio = false;
    std::vector<BYTE> m_header;
    CDmoVideoDecoder m_videoDecoder;
    CDmoAudioDecoder m_audioDecoder;
    bool m_videoDecoderOpen = false;
    bool m_audioDecoderOpen = false;
    CVideoPlayMgr m_videoPlay;
    CQVVideoPlayer m_videoPlayer;
    CQVAudioPlayer m_audioPlayer;
    std::vector<BYTE> m_audioArea;
    int m_soundDevice = 0;
    HWND m_window = nullptr;
    bool m_audioStarted = false;
    bool m_videoStarted = false;
    std::atomic<bool> m_closed{true};
    std::uint32_t m_lastAudioTick = 0;
    std::uint32_t m_lastVideoPush = 0;
    std::atomic<DWORD> m_audioClock{0};
    bool m_audioClockSet = false;  // the decode thread's, until Close
    std::atomic<DWORD> m_audioFrameMs{0};
    DWORD m_videoClock = 0;
    DWORD m_margin = 200;
    std::atomic<long> m_audioPlayed{0};
    std::atomic<long> m_headersRefused{0};
    std::atomic<long> m_framesRefused{0};
    std::atomic<long> m_queueDrops{0};
};
