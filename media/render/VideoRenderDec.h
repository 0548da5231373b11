#pragma once
// One member's received video: encoded frames (each with its frame header) are queued by
// Write, and a thread of its own decodes them with the codec the header names, keeps the
// key-frame chain so it never draws on a broken reference, stamps the overlays and draws
// through the window renderer. It tells the notify window of the first picture of each
// format and of the received rate per second, and passes every decoded picture to a frame
// sink.
//
// Threads: Write runs on the receiver's threads (several streams' threads may write at
// once), the set-up calls on the client's UI thread, decoding and drawing on the object's
// thread. The overlay lock guards the renderer and the overlays; the decoder lock, taken
// inside it, the decoder; the statistics lock the period's counts. StopRender must not
// run on the object's own thread.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>

#include "media/buffers/BufferPool.h"
#include "media/buffers/WorkThread.h"
#include "media/imgfx/BitmapInfo.h"
#include "media/packets/VideoFrameHeader.h"
#include "media/render/OverlayList.h"
#include "media/render/VideoRender.h"
#include "media/video/VideoRender.h"
#include "platform/Clock.h"
#include "platform/Sync.h"

class CVideoDecoder;
class CPostProcessor;
class CTextOverlay;
class CLogoOverlay;
class IVideoFrameSink;
class IVideoRenderTarget;
struct ST_POSTPROC_PARAM;

class CVideoRenderDec {
public:
    static constexpr int kQueueBuffers = 4;
    static constexpr DWORD kQueueBufferBytes = 131072;
    // Custom picture sizes (size code 7) outside this range are refused.
    static constexpr int kMinSide = 16;
    static constexpr int kMaxSide = 2048;

    // clock: the statistics' time (the default clock when null).
    explicit CVideoRenderDec(qv::IClock* clock = nullptr);
    ~CVideoRenderDec();
    CVideoRenderDec(const CVideoRenderDec&) = delete;
    CVideoRenderDec& operator=(const CVideoRenderDec&) = delete;

    // target: the window drawn into; null fails.
    BOOL StartRender(IVideoRenderTarget* target);
    void StopRender();
    // 1 when the frame was queued; 0 when it was dropped.
    BOOL Write(const BYTE* frame, int length);
    // Where the first pictures and the rates are told (null: nowhere).
    void SetNotify(IVideoRenderTarget* target);
    void SetDestRect(const VIDEO_RECT& rect);
    void EnableDraw(BOOL enable);
    void EnablePostProc(BOOL enable);
    void SetPostProcParams(const ST_POSTPROC_PARAM& params);
    void SetText(const char* text);
    void SetLogo(const char* bmpFile, int placement);
    void AddLogo(const char* bmpFile, int x, int y);
    void Redraw();
    // 1 when the last picture was written to the file, 0 when nothing was written.
    BOOL Snapshot(const char* fileName);
    void SetFrameSink(void* user, IVideoFrameSink* sink);
    void GetFrameFormat(BITMAPINFOHEADER* format);

    // Frames the thread has finished with (drawn or refused); for waiting in tests and
    // tools.
    std::uint64_t FramesDone();
    bool WaitFramesDone(std::uint64_t count, int timeoutMs);

private:
    class RenderThread : public CWorkThread {
    public:
        explicit RenderThread(CVideoRenderDec* owner) : CWorkThread("RenderDec"), m_owner(owner) {}
        int Run() override { return m_owner->ThreadProcEx(); }

    private:
        CVideoRenderDec* m_owner;
    };

    int ThreadProcEx();
    BOOL RealDraw(const BYTE* frame, int length);
    // Under both locks: the renderer and decoder for this header; false when refused.
    // newDecoder: set when a decoder was made (a first picture of its format follows).
    bool PrepareFormat(const VideoFrameHeader& header, bool* newDecoder);
    // The locked part of RealDraw: decode, stamp and draw one accepted frame.
    BOOL DecodeAndDraw(const VideoFrameHeader& header, const BYTE* frame, int length, bool* newDecoder);
    bool MakeDecoder(int codecType);
    void DestroyDecoder();
    void DrawLastPicture();
    void CountFrame(int length);
    IVideoRenderTarget* NotifyTarget();
    void FrameDone();

    qv::IClock& m_clock;
    CBufferPool m_queue;
    RenderThread m_thread;

    // Frame source.
    std::mutex m_sinkLock;
    IVideoFrameSink* m_sink = nullptr;
    void* m_sinkUser = nullptr;
    BITMAPINFOHEADER m_frameFormat{};

    BOOL m_postProcOn = FALSE;
    CPostProcessor* m_postProc = nullptr;
    CTextOverlay* m_text = nullptr;
    CLogoOverlay* m_logo = nullptr;
    COverlayList m_overlays;
    BOOL m_textOn = FALSE;
    BOOL m_logoOn = FALSE;

    std::mutex m_notifyLock;
    IVideoRenderTarget* m_notifyTarget = nullptr;

    IVideoRenderTarget* m_window = nullptr;
    VIDEO_RECT m_destRect{0, 0, 1, 1};
    CVideoRender m_VideoRender;

    CVideoDecoder* mhDecoder = nullptr;
    BYTE* m_pbDecompressBits = nullptr;
    DWORD m_decompressCapacity = 0;

    BYTE m_formatFlags = 0;   // byte 2 of the current frame
    BYTE m_decoderFlags = 0;  // byte 2 of the frame the decoder was made for
    BYTE m_renderSizeCode = 0xFF;
    int m_width = 0;
    int m_height = 0;
    int m_customWidth = 0;  // as received
    int m_customHeight = 0;
    int m_usedWidth = 0;  // as in use
    int m_usedHeight = 0;
    VIDEO_BITMAPINFO m_pictureFormat;
    DWORD m_imageSize = 0;
    bool m_havePicture = false;

    std::atomic<bool> m_stopping{false};
    std::atomic<BOOL> m_drawOn{TRUE};
    BYTE m_lastKeySeq = 0;
    BYTE m_lastFrameIndex = 0;
    std::atomic<BOOL> m_redrawRequested{FALSE};

    // Statistics of the current period (Write side).
    std::mutex m_statsLock;
    std::uint32_t m_periodStart = 0;
    double m_periodBytes = 0;
    int m_periodFrames = 0;

    std::string m_snapshotFile;

    qv::CCriticalSection m_overlayLock;
    qv::CCriticalSection m_decoderLock;

    std::mutex m_doneLock;
    std::condition_variable m_doneCv;
    std::atomic<std::uint64_t> m_framesDone{0};  // changed under m_doneLock, read without it
};
