/*
 * Captures frames from a device, feeds each frame to the local previews and encodes a share of
 * them for sending. The grabber callback OnCaptureData copies a frame into one shared buffer,
 * smoothing wide frames as it copies, and wakes a worker thread. The worker runs ProcessFrame,
 * which writes to every preview, lets the decimator choose frames, encodes them and passes the
 * encoded sizes to rate control. m_queueLock guards the buffer handshake and the counters,
 * m_encodeLock the parameters, encoder, decimator and rate control, and m_previewLock the
 * previews, factory and sink. StopCapture stops the graph, closes the encoder and joins the
 * worker.
 */
#include "media/video/VideoCapEncDS.h"

#include <chrono>
#include <new>
#include <system_error>

#include "media/imgfx/ImgFx.h"
#include "media/video/VideoLog.h"

namespace {
// This is the starting size of the frame buffer. OnCaptureData grows the buffer when a frame is
// larger and never shrinks it.
constexpr std::size_t kInitialBuffer = 0xC0000;
constexpr int kCameraRate = 25;  // the camera is always asked for this, whatever is sent
constexpr int kEncoderQuality = 80;
}  // namespace

CVideoCapEncDS::CVideoCapEncDS(void* user, FrameSendCallback callback, qv::IClock& clock, IV4l2Io* io)
    : CDSCapture(io), m_user(user), m_callback(callback), m_rateControl(clock), m_decimator(clock)
{
    m_buffer.resize(kInitialBuffer);
    // This default holds until OpenEncoder, called from StartCapture, sets the stream's own rate.
    m_rateControl.SetFrameRate(15);
}

CVideoCapEncDS::~CVideoCapEncDS()
{
    // The worker is stopped before the previews go, because the worker writes frames into them.
    StopCapture();
    std::lock_guard lock(m_previewLock);
    for (Preview& p : m_previews)
        p.preview->Stop();
    m_previews.clear();
}

int CVideoCapEncDS::StartCapture(const ST_CAPENC_PARAM* param)
{
    if (!param)
        return 0;
    // A second start without a stop would leave the running worker behind.
    if (m_worker.joinable())
        StopCapture();
    {
        std::lock_guard lock(m_encodeLock);
        m_param = *param;
        // The decimator is restarted under the encode lock because the worker consults it under
        // that same lock.
        m_decimator.Start(param->nFrameRate);
    }
    {
        // The grabber drops everything until the worker runs.
        std::lock_guard lock(m_queueLock);
        // m_stop stays true while the graph starts, so any frame that arrives before the worker
        // exists is counted as dropped.
        m_stop = true;
        m_bufferFree = true;
        m_bufferFilled = false;
    }
    ST_CAPTURE_PARAM capture{param->nDevice, param->nWidth, param->nHeight, kCameraRate, param->nInput};
    if (!CDSCapture::StartCapture(&capture))
        return 0;
    WriteVideoLog(TRACE_LEVEL_INFO, " CVideoCapEncDS::StartCapture  ------------\n");
    // The previews restart with the format the device actually delivers, which may differ from the
    // requested one.
    PreviewFormatChanged(CaptureFormat());
    // An encoder that fails to open is only logged; capture and previews keep running, and
    // ProcessFrame sends nothing while the encoder is closed.
    if (!OpenEncoder()) {
        const BITMAPINFOHEADER& f = CaptureFormat();
        WriteVideoLog(TRACE_LEVEL_ERROR,
                      "Open Encoder is Failed w=%d, h=%d, codec=%d, bitaRate=%d, frame=%d, capindex=%d, bitcount=%d, "
                      "compress=%d\n",
                      static_cast<int>(f.biWidth), AbsHeight(f), param->nCodec, param->nBitRate, param->nFrameRate,
                      param->nDevice, f.biBitCount, static_cast<int>(f.biCompression));
    }
    {
        std::lock_guard lock(m_queueLock);
        m_stop = false;
    }
    try {
        m_worker = std::thread([this] { ProcessCaptureData(); });
    } catch (const std::system_error&) {
        std::lock_guard lock(m_queueLock);
        // If the thread cannot be made, m_stop is set back to true so the grabber keeps dropping
        // frames.
        m_stop = true;
        return 0;
    }
    return 1;
}

bool CVideoCapEncDS::OpenEncoder()
{
    std::lock_guard lock(m_encodeLock);
    // A rate below 1 is replaced by 15 before the decimator and rate control are given it.
    if (m_param.nFrameRate < 1)
        m_param.nFrameRate = 15;
    m_decimator.ResetRatio(m_param.nFrameRate);
    m_rateControl.SetFrameRate(m_param.nFrameRate);
    VIDEO_ENCODE_PARAM p;
    p.EncodeMode = m_param.EncodeMode;
    p.nFrameRate = m_param.nFrameRate;
    p.nKeyFrameInterval = m_param.nKeyFrameInterval;
    p.nQuantQuality = m_param.nVBRQuqlity;
    p.nQuality = kEncoderQuality;
    p.nBitRate = m_param.nBitRate;
    p.nComplexity = m_param.nComplexity;
    return m_encoder.Open(CaptureFormat(), m_param.nCodec, p);
}

void CVideoCapEncDS::CloseEncoder()
{
    std::lock_guard lock(m_encodeLock);
    m_encoder.Close();
}

void CVideoCapEncDS::StopCapture()
{
    WriteVideoLog(TRACE_LEVEL_INFO, "CVideoCapEncDS::StopCapture() Stop Thread 1\n");
    {
        // Order matters here. Setting m_stop and waking the worker first lets it leave its wait,
        // stopping the graph means no new frame arrives, and closing the encoder waits on the
        // encode lock for any frame in progress. Only then is the worker joined.
        std::lock_guard lock(m_queueLock);
        m_stop = true;
    }
    m_frameReady.notify_one();
    WriteVideoLog(TRACE_LEVEL_INFO, "CVideoCapEncDS::StopCapture() Stop Thread 2\n");
    CDSCapture::StopCapture();
    WriteVideoLog(TRACE_LEVEL_INFO, "CVideoCapEncDS::StopCapture() Stop Thread 3\n");
    CloseEncoder();
    WriteVideoLog(TRACE_LEVEL_INFO, "CVideoCapEncDS::StopCapture() Stop Thread 4\n");
    if (m_worker.joinable())
        m_worker.join();
    WriteVideoLog(TRACE_LEVEL_INFO, "CVideoCapEncDS::StopCapture() Stop Thread 5\n");
}

int CVideoCapEncDS::ResetCapture(const ST_CAPENC_PARAM* param)
{
    if (!param)
        return 0;
    // A new size or device needs the graph rebuilt, so the capture is fully stopped and started
    // again. Otherwise only the changed parts are applied: for example, a change to nMaxBitRate
    // alone updates the cap and returns 1 without reopening the encoder.
    if (param->nWidth != m_param.nWidth || param->nHeight != m_param.nHeight || param->nDevice != m_param.nDevice) {
        StopCapture();
        return StartCapture(param);
    }
    {
        std::lock_guard lock(m_encodeLock);
        // ProcessFrame reads the bit-rate cap on every encoded frame, so the new cap takes effect
        // without reopening the encoder.
        m_param.nMaxBitRate = param->nMaxBitRate;
    }
    if (param->nInput != m_param.nInput) {
        SelectInput(static_cast<unsigned>(param->nInput));
        m_param.nInput = param->nInput;
    }
    const ST_CAPENC_PARAM& c = m_param;
    // Only the fields that OpenEncoder uses decide whether the encoder is reopened.
    if (param->nCodec == c.nCodec && param->EncodeMode == c.EncodeMode && param->nFrameRate == c.nFrameRate &&
        param->nKeyFrameInterval == c.nKeyFrameInterval && param->nBitRate == c.nBitRate &&
        param->nVBRQuqlity == c.nVBRQuqlity && param->nComplexity == c.nComplexity)
        return 1;
    CloseEncoder();
    {
        std::lock_guard lock(m_encodeLock);
        // On a reopen the whole parameter block is replaced, including nMaxBitRate and nInput,
        // which were already applied above.
        m_param = *param;
    }
    return OpenEncoder() ? 1 : 0;
}

void CVideoCapEncDS::OnCaptureData(double, BYTE* buffer, long length)
{
    // A frame whose length differs from the negotiated image size is ignored and is not counted as
    // dropped.
    if (!buffer || length <= 0 || length != static_cast<long>(CaptureFormat().biSizeImage))
        return;
    {
        std::lock_guard lock(m_queueLock);
        if (m_stop || !m_bufferFree) {
            // The worker still has the previous frame: this one is lost, nobody waits.
            m_dropped.fetch_add(1);
            return;
        }
        // The buffer is claimed under the lock but copied outside it, so StopCapture and the
        // worker's wait are not held up during the copy.
        m_bufferFree = false;
    }
    // The grabber owns the buffer now; the worker will not touch it until it is filled.
    bool ok = true;
    try {
        // If the buffer cannot grow, the frame is dropped and the buffer is handed back as free.
        if (m_buffer.size() < static_cast<std::size_t>(length))
            m_buffer.resize(static_cast<std::size_t>(length));
    } catch (const std::bad_alloc&) {
        ok = false;
    }
    // Wide frames are smoothed as they are copied (one pass over the picture); the worker
    // smooths only a frame copied before sending or a preview began.
    const bool smooth = ok && NeedsSmoothing();
    if (smooth) {
        const BITMAPINFOHEADER& f = CaptureFormat();
        ImgFx_CopySmoothVertical(m_buffer.data(), buffer, static_cast<std::size_t>(length),
                                 static_cast<unsigned>(f.biWidth), static_cast<unsigned>(AbsHeight(f)), f.biBitCount);
    } else if (ok) {
        ImgFx_FastCopy(m_buffer.data(), buffer, static_cast<unsigned>(length));
    }
    {
        std::lock_guard lock(m_queueLock);
        if (ok) {
            m_bufferFilled = true;
            // The smoothing is recorded with the frame, so the worker does not smooth it a second
            // time.
            m_bufferSmoothed = smooth;
        } else {
            m_bufferFree = true;
            m_dropped.fetch_add(1);
        }
    }
    if (ok)
        m_frameReady.notify_one();  // only the worker waits for a frame
}

void CVideoCapEncDS::ProcessCaptureData()
{
    for (;;) {
        bool smoothed;
        {
            std::unique_lock lock(m_queueLock);
            // A stop wins over a filled buffer: a frame still waiting when the stop comes is not
            // processed.
            m_frameReady.wait(lock, [this] { return m_stop || m_bufferFilled; });
            if (m_stop)
                return;
            smoothed = m_bufferSmoothed;
        }
        // The length is always the negotiated image size, because OnCaptureData accepts only
        // frames of exactly that size.
        ProcessFrame(m_buffer.data(), static_cast<int>(CaptureFormat().biSizeImage), smoothed);
        {
            std::lock_guard lock(m_queueLock);
            m_bufferFilled = false;
            m_bufferFree = true;
            ++m_processed;
        }
        // Wakes the callers waiting in WaitFramesProcessed.
        m_frameDone.notify_all();
    }
}

bool CVideoCapEncDS::NeedsSmoothing() const
{
    // A frame is smoothed only when it is wider than 639 pixels and is used, by sending or by at
    // least one preview. A 640x480 frame that is being sent is smoothed; a 320x240 frame never is.
    return CaptureFormat().biWidth > 639 && (m_sendEnabled.load() || m_previewCount.load() > 0);
}

void CVideoCapEncDS::ProcessFrame(BYTE* frame, int length, bool smoothed)
{
    const BITMAPINFOHEADER& format = CaptureFormat();
    const bool send = m_sendEnabled.load();
    // A frame copied before sending or a preview began is smoothed here.
    if (!smoothed && NeedsSmoothing())
        ImgFx_SmoothVertical(frame, static_cast<unsigned>(format.biWidth), static_cast<unsigned>(AbsHeight(format)),
                             format.biBitCount);
    {
        std::lock_guard lock(m_previewLock);
        // The previews see every captured frame, before the decimator drops any for the encoder.
        for (Preview& p : m_previews)
            p.preview->WriteData(frame, length);
    }
    std::lock_guard lock(m_encodeLock);
    // The decimator is consulted before the send and encoder checks, so it counts every frame,
    // even while sending is off.
    if (!m_decimator.OnFrame())
        return;
    if (!send || !m_encoder.IsOpen())
        return;
    // Encode returns the total bytes it produced and passes each output frame to OnEncoded during
    // the call, with the encode lock still held.
    const int total =
        m_encoder.Encode(frame, length, [this](const BYTE* f, int len, bool key) { OnEncoded(f, len, key); });
    if (total <= 0)
        return;
    // Rate control receives the decimator's current encode rate and may adjust it against
    // nMaxBitRate; the result becomes the decimator's new rate.
    double rate = m_decimator.EncodeRate();
    m_rateControl.Update(m_param.nMaxBitRate, &rate);
    m_decimator.SetEncodeRate(rate);
}

void CVideoCapEncDS::OnEncoded(const BYTE* frame, int length, bool key)
{
    // This runs inside Encode. Key-frame and delta-frame sizes are recorded separately for rate
    // control before the frame goes to the send callback.
    if (key)
        m_rateControl.AddKeyFrame(length);
    else
        m_rateControl.AddDeltaFrame(length);
    if (m_callback)
        m_callback(m_user, reinterpret_cast<const char*>(frame), length, key ? 1 : 0);
}

std::uint64_t CVideoCapEncDS::FramesProcessed() const
{
    std::lock_guard lock(m_queueLock);
    return m_processed;
}

bool CVideoCapEncDS::WaitFramesProcessed(std::uint64_t count, int timeoutMs) const
{
    std::unique_lock lock(m_queueLock);
    // Returns true once count frames have been processed, or false on timeout. Only frames the
    // worker finished are counted, never dropped ones.
    return m_frameDone.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return m_processed >= count; });
}

// Previews.

void CVideoCapEncDS::SetPreviewFactory(PreviewFactory factory)
{
    std::lock_guard lock(m_previewLock);
    m_previewFactory = std::move(factory);
}

void CVideoCapEncDS::PreviewFormatChanged(const BITMAPINFOHEADER& format)
{
    std::lock_guard lock(m_previewLock);
    // The format is stored for previews added later, and each existing preview is stopped and
    // restarted with it.
    m_previewFormat = format;
    for (Preview& p : m_previews) {
        p.preview->Stop();
        p.preview->Start(format);
    }
}

int CVideoCapEncDS::AddPreview(IVideoRenderTarget* window)
{
    std::unique_ptr<IVideoPreview> preview;
    BITMAPINFOHEADER format;
    {
        std::lock_guard lock(m_previewLock);
        if (!m_previewFactory)
            return 0;
        format = m_previewFormat;
        try {
            // The factory runs under the preview lock, but Start does not. The new preview is not
            // yet in the list, so no frame can reach it while it starts.
            preview = m_previewFactory(window);
        } catch (const std::bad_alloc&) {
            return 0;
        }
    }
    if (!preview)
        return 0;
    preview->Start(format);  // the preview is kept whether it started or not
    std::lock_guard lock(m_previewLock);
    // A sink set earlier with SetPreviewSink is given to every new preview, even if that earlier
    // call named an id that did not exist.
    if (m_previewSink)
        preview->SetSink(m_previewSinkUser, m_previewSink);
    // Each preview gets the next id in turn; ids of removed previews are not handed out again.
    const int id = m_nextPreviewId++;
    m_previews.push_back({id, 1, std::move(preview)});
    // The count is mirrored into an atomic so NeedsSmoothing can check for previews without taking
    // the preview lock.
    m_previewCount.store(static_cast<int>(m_previews.size()));
    return id;
}

int CVideoCapEncDS::RemovePreview(int id)
{
    std::unique_ptr<IVideoPreview> gone;
    {
        std::lock_guard lock(m_previewLock);
        for (auto it = m_previews.begin(); it != m_previews.end(); ++it) {
            if (it->id != id)
                continue;
            gone = std::move(it->preview);
            m_previews.erase(it);
            break;
        }
        m_previewCount.store(static_cast<int>(m_previews.size()));
    }
    // The preview is stopped after the lock is released, once the worker can no longer reach it.
    // The call returns 1 whether or not the id was found.
    if (gone)
        gone->Stop();
    return 1;
}

template <class F>
int CVideoCapEncDS::WithPreview(int id, F&& f)
{
    // The call runs under the preview lock, so it cannot overlap the worker's WriteData or a
    // removal; an unknown id gives 0.
    std::lock_guard lock(m_previewLock);
    for (Preview& p : m_previews)
        if (p.id == id)
            return f(*p.preview);
    return 0;
}

int CVideoCapEncDS::EnablePreview(int id, int enable)
{
    return WithPreview(id, [&](IVideoPreview& p) { return p.EnableRender(enable); });
}

int CVideoCapEncDS::SetPreviewRect(int id, const VideoRect* rect)
{
    return WithPreview(id, [&](IVideoPreview& p) { return p.SetDrawRect(rect); });
}

int CVideoCapEncDS::SetPreviewText(int id, const char* text)
{
    return WithPreview(id, [&](IVideoPreview& p) { return p.SetText(text); });
}

int CVideoCapEncDS::SetPreviewLogo(int id, const char* bmpFile, int placement)
{
    return WithPreview(id, [&](IVideoPreview& p) { return p.SetLogo(bmpFile, placement); });
}

int CVideoCapEncDS::AddPreviewText(int id, const char* text, int x, int y)
{
    return WithPreview(id, [&](IVideoPreview& p) { return p.AddText(text, x, y); });
}

int CVideoCapEncDS::AddPreviewLogo(int id, const char* bmpFile, int x, int y)
{
    return WithPreview(id, [&](IVideoPreview& p) { return p.AddLogo(bmpFile, x, y); });
}

int CVideoCapEncDS::SnapshotPreview(int id, const char* file)
{
    return WithPreview(id, [&](IVideoPreview& p) { return p.Snapshot(file); });
}

int CVideoCapEncDS::SetPreviewSink(int id, void* user, IVideoFrameSink* sink)
{
    std::lock_guard lock(m_previewLock);
    // The sink is remembered even when no preview has this id and is applied to previews added
    // later; of the existing previews, only the matching one gets the sink now.
    m_previewSinkUser = user;
    m_previewSink = sink;
    for (Preview& p : m_previews)
        if (p.id == id) {
            p.preview->SetSink(user, sink);
            return 1;
        }
    return 0;
}

int CVideoCapEncDS::GetPreviewFormat(int id, BITMAPINFOHEADER* format)
{
    return WithPreview(id, [&](IVideoPreview& p) { return p.GetFormat(format); });
}
