#pragma once
// The local camera's sending path: the capture graph plus a worker thread that takes each
// captured frame through a one-frame queue (wide frames are smoothed as they are copied
// into it), draws it into the local previews, thins the rate to what the send bit rate
// allows, encodes it behind the encoded-frame header and hands it to the send callback.
//
// Threads: OnCaptureData on the grabber's streaming thread (the copy into the queue), the
// rest of the frame work on the worker; start, stop, reset and the preview operations on
// the owner's thread. The send callback runs on the worker with the encoder lock held: it
// must not call back into this object.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "media/devices/DSCapture.h"
#include "media/devices/FrameDecimator.h"
#include "media/devices/SendRateControl.h"
#include "media/video/IVideoPreview.h"
#include "media/video/VideoFrameEncoder.h"
#include "platform/Clock.h"

// The capture-and-encode request.
struct ST_CAPENC_PARAM {
    int nDevice;
    int nWidth;
    int nHeight;
    int nInput;
    int nCodec;  // row of the video encoder table
    int EncodeMode;
    int nFrameRate;  // below 1 -> 15
    int nVBRQuqlity;
    int nBitRate;
    int nMaxBitRate;  // what the send-rate control plans with
    int nKeyFrameInterval;
    int nComplexity;
};
static_assert(sizeof(ST_CAPENC_PARAM) == 48);

using FrameSendCallback = void (*)(void* user, const char* frame, int length, int keyFrame);

class CVideoCapEncDS : public CDSCapture {
public:
    using PreviewFactory = std::function<std::unique_ptr<IVideoPreview>(IVideoRenderTarget* window)>;

    // clock drives the rate measurement and the send-rate control; io as for CDSCapture.
    CVideoCapEncDS(void* user, FrameSendCallback callback, qv::IClock& clock = qv::DefaultClock(),
                   IV4l2Io* io = nullptr);
    ~CVideoCapEncDS() override;

    using CDSCapture::StartCapture;
    virtual int StartCapture(const ST_CAPENC_PARAM* param);
    virtual int ResetCapture(const ST_CAPENC_PARAM* param);
    void StopCapture() override;
    void OnCaptureData(double sampleTime, BYTE* buffer, long length) override;

    void EnableSend(int enable) { m_sendEnabled.store(enable != 0); }

    // Previews; each operation returns 0 for an id no preview has.
    void SetPreviewFactory(PreviewFactory factory);
    int AddPreview(IVideoRenderTarget* window);  // the new id, 0 when no preview could be made
    int RemovePreview(int id);
    int EnablePreview(int id, int enable);
    int SetPreviewRect(int id, const VideoRect* rect);
    int SetPreviewText(int id, const char* text);
    int SetPreviewLogo(int id, const char* bmpFile, int placement);
    int AddPreviewText(int id, const char* text, int x, int y);
    int AddPreviewLogo(int id, const char* bmpFile, int x, int y);
    int SnapshotPreview(int id, const char* file);
    int SetPreviewSink(int id, void* user, IVideoFrameSink* sink);
    int GetPreviewFormat(int id, BITMAPINFOHEADER* format);

    // Diagnostics: frames the worker has finished with (encoded, skipped or not), and a
    // wait for that count, false when the limit passed first.
    std::uint64_t FramesProcessed() const;
    bool WaitFramesProcessed(std::uint64_t count, int timeoutMs) const;
    // Frames OnCaptureData dropped because the worker still had the previous one.
    std::uint64_t FramesDropped() const { return m_dropped.load(); }
    const ST_CAPENC_PARAM& Param() const { return m_param; }
    bool HasEncoder() const { return m_encoder.IsOpen(); }

private:
    struct Preview {
        int id;
        int flag;
        std::unique_ptr<IVideoPreview> preview;
    };

    bool OpenEncoder();
    void CloseEncoder();
    void ProcessCaptureData();
    bool NeedsSmoothing() const;
    void ProcessFrame(BYTE* frame, int length, bool smoothed);
    void OnEncoded(const BYTE* frame, int length, bool key);
    void PreviewFormatChanged(const BITMAPINFOHEADER& format);
    template <class F>
    int WithPreview(int id, F&& f);

    void* m_user;
    FrameSendCallback m_callback;
    std::atomic<bool> m_sendEnabled{false};
    ST_CAPENC_PARAM m_param{};

    // The one-frame queue: the buffer is free, filled or with one side; stop ends the wait.
    mutable std::mutex m_queueLock;
    std::condition_variable m_frameReady;         // filled or stop: the worker waits
    mutable std::condition_variable m_frameDone;  // a frame processed: WaitFramesProcessed waits
    std::vector<BYTE> m_buffer;
    bool m_bufferFree = true;
    bool m_bufferFilled = false;
    bool m_bufferSmoothed = false;  // the grabber smoothed the frame as it copied it
    bool m_stop = true;             // until the worker runs
    std::uint64_t m_processed = 0;
    std::atomic<std::uint64_t> m_dropped{0};
    std::thread m_worker;

    // The encoder lock: the encoder, the rate state and the controller.
    std::mutex m_encodeLock;
    CVideoFrameEncoder m_encoder;
    CSendRateControl m_rateControl;
    CFrameDecimator m_decimator;

    // Previews.
    std::mutex m_previewLock;
    std::vector<Preview> m_previews;
    int m_nextPreviewId = 1;
    BITMAPINFOHEADER m_previewFormat{};
    PreviewFactory m_previewFactory;
    void* m_previewSinkUser = nullptr;
    IVideoFrameSink* m_previewSink = nullptr;
    std::atomic<int> m_previewCount{0};
};
