#pragma once
// Plays the local media file a member shares: any file libavformat reads. Its play thread
// decodes the file in real time and hands every decoded sound block (16-bit PCM, at most
// two channels) and every picture (I420) to the block's callbacks as it comes
// due, shows the pictures in the sharer's own window, plays the sound on the sharer's own
// playback device and tells its notify when the file has ended. The sharer steers it with the STREAM_CTRL codes.
//
// The callbacks get (start, duration, context, data, length) with times in 100 ns units on
// one clock for sound and picture: the tick at which position 0 played, plus the sample's
// place in the file, so the two stay in step across pauses and seeks.

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/WinTypes.h"
#include "streaming/QVStream.h"

using PlaySampleCallback = void (*)(std::int64_t start, std::int64_t duration, void* context, const BYTE* data,
                                    DWORD length);

struct ST_PLAY_PARAM {
    std::string path;  // UTF-8
    IVideoRenderTarget* pVideoWnd = nullptr;
    STREAM_RECT rcVideo;
    IMediaFileNotify* pNotify = nullptr;
    double dDuration = 0;
    double dFrameRate = 0;
    BOOL bHasVideo = FALSE;
    BOOL bHasAudio = FALSE;
    WAVEFORMATEX wfxAudio;
    BITMAPINFOHEADER bmiVideo;
    void* pContext = nullptr;
    PlaySampleCallback pfnAudio = nullptr;
    PlaySampleCallback pfnVideo = nullptr;
    int nPlayState = 2;
    double dPosition = 0;
    int nVolume = 0;
    int nBalance = 0;
    int nSoundDevice = 0;  // playback device the sharer hears the file on; -1: none
    struct Graph* graph = nullptr;
};

class CVTMediaPlay {
public:
    CVTMediaPlay() = default;
    ~CVTMediaPlay();
    CVTMediaPlay(const CVTMediaPlay&) = delete;
    CVTMediaPlay& operator=(const CVTMediaPlay&) = delete;

    // Opens the file, fills the formats, duration and frame rate; the file is stopped.
    BOOL OpenMedia(ST_PLAY_PARAM* param);
    BOOL CloseMedia(ST_PLAY_PARAM* param);
    BOOL Control(ST_PLAY_PARAM* param, DWORD code);
};
