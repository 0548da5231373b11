#pragma once
// The per-window recorder: the decoded pictures of one video window and the local sound
// into WMV files of the live recorder library, one file per picture size.
//
// Threads: Start and Stop on the UI thread; OnVideoFrame on the renderer's thread;
// OnAudioData on the audio engine's thread. All recorders share one sound feed, the main
// camera's audio stream, registered while at least one records. One process-wide lock
// guards the list of recording recorders and each recorder's file handle; it is held
// only for list changes and non-blocking sample hand-overs, never while a file is opened
// or finished, so neither the renderer nor the sound thread waits on file work.

#include <string>

#include "client/panels/IVideoRecorder.h"
#include "media/video/IVideoFrameSink.h"
#include "recorder/QVLiveRec.h"

class CAudioStream;

class CVideoRecorder : public IVideoRecorder, public IVideoFrameSink {
public:
    CVideoRecorder() = default;
    ~CVideoRecorder() override;
    CVideoRecorder(const CVideoRecorder&) = delete;
    CVideoRecorder& operator=(const CVideoRecorder&) = delete;

    // The main window's media start and release: the sound feed of every recorder (not
    // owned; forgotten on release).
    static void InitRegistry(CAudioStream* pAudio);
    static void ReleaseRegistry();

    bool Start(const BITMAPINFOHEADER& format, const std::string& folder) override;
    void Stop() override;
    IVideoFrameSink* Sink() override { return this; }

    void OnVideoFrame(void* user, int width, int height, const BYTE* picture, int size) override;
    // The sound feed's callback: the block goes to every recording recorder.
    static int OnAudioData(void* ctx, const void* data, int length);

    // The file being written, empty when none.
    std::string FilePath() const;

private:
    // A free file name in the folder for the block's size and the local time; false when
    // it does not fit the block.
    bool MakeFilePath();

    // Under the process-wide lock:
    ST_WMV_RECORD_PARAM m_param{};
    int m_width = 0;
    int m_height = 0;
    QVLIVEREC_HANDLE m_handle = nullptr;
    bool m_recording = false;
    unsigned m_session = 0;  // counts starts, so a reopen of an old recording is not kept
    std::string m_folder;
};
