/*
 * Takes compressed frames on the caller's thread and queues them. Its render thread checks each
 * frame's header and sequence, rebuilds the window renderer and decoder when the format changes,
 * decodes into one picture buffer, applies post-processing and overlays, and presents the result.
 * Write only copies into a free queue buffer, and ThreadProcEx drains the queue until StopRender
 * stops it. Separate locks guard the statistics, the notify target, the frame sink and the done
 * counter. m_overlayLock, taken before m_decoderLock, covers the window renderer, the effects and
 * the picture buffer that Snapshot and redraw read. Callbacks to the window and the sink run
 * outside these locks.
 */
#include "media/render/VideoRenderDec.h"

#include <cstdlib>
#include <new>

#include "media/imgfx/ImgFx.h"
#include "media/render/SnapshotBmp.h"
#include "media/video/IVideoFrameSink.h"
#include "media/video/IVideoRenderTarget.h"
#include "media/video/QuvelanV.h"
#include "media/video/VideoCodecFactory.h"
#include "media/video/VideoLog.h"

namespace {

// A frame is accepted only with the marker bit set; the next bit marks a key frame.
constexpr BYTE kFlagMarker = 0x80;
constexpr BYTE kFlagKey = 0x40;
constexpr std::uint32_t kStatisticsPeriodMs = 1000;
// Extra bytes allocated beyond the picture size, which the decoder may use for its output.
constexpr DWORD kDecodeSlack = 1024;

// Bits 3 to 5 of the flags hold the codec and bits 0 to 2 the size code. For example, flags 0xCA
// give codec (0xCA >> 3) & 7 = 1 and size code 2.
int CodecOf(BYTE flags)
{
    return (flags >> 3) & 0x07;
}
int SizeCodeOf(BYTE flags)
{
    return flags & 0x07;
}

// Used only in log output: the pointer is truncated to an int.
int AsInt(const void* p)
{
    return static_cast<int>(reinterpret_cast<std::uintptr_t>(p));
}

}  // namespace

CVideoRenderDec::CVideoRenderDec(qv::IClock* clock)
    : m_clock(clock ? *clock : qv::DefaultClock()), m_queue(kQueueBuffers, kQueueBufferBytes), m_thread(this)
{
    m_postProc = ImgFx_CreatePostProcess();
    m_text = ImgFx_CreateTextOverlay();
    m_logo = ImgFx_CreateLogoOverlay();
}

CVideoRenderDec::~CVideoRenderDec()
{
    // StopRender runs first, so the render thread has exited before the overlays and the picture
    // buffer it uses are freed.
    StopRender();
    ImgFx_Free(&m_postProc);
    ImgFx_Free(&m_text);
    ImgFx_Free(&m_logo);
    m_overlays.Clear();
    std::free(m_pbDecompressBits);
}

BOOL CVideoRenderDec::StartRender(IVideoRenderTarget* target)
{
    if (!target) {
        WriteVideoLog(TRACE_LEVEL_ERROR, "CVideoRenderDec::StartRender(hwnd=%d) Failed\n", AsInt(target));
        return FALSE;
    }
    // Clearing both stop flags lets a renderer be started again after StopRender.
    m_stopping = false;
    m_queue.ResetStop();
    m_window = target;
    {
        std::lock_guard lock(m_statsLock);
        m_periodStart = m_clock.TickMs();
    }
    LONG width = 0;
    LONG height = 0;
    // The initial destination is the window's whole client area.
    target->GetClientRect(&width, &height);
    SetDestRect(VIDEO_RECT{0, 0, width, height});
    const BOOL started = m_thread.Start();
    WriteVideoLog(TRACE_LEVEL_ERROR, "CVideoRenderDec::StartRender(hwnd=%d) StartThread=%d\n", AsInt(target), started);
    return started;
}

void CVideoRenderDec::StopRender()
{
    // m_stopping is set before the queue stops, so when GetFilled returns null the thread sees the
    // stop and exits instead of treating it as a redraw wake-up.
    m_stopping = true;
    m_queue.SetStop();
    m_thread.Join();
    {
        std::lock_guard lock(m_overlayLock);
        // The window renderer is released under m_overlayLock because DrawLastPicture and
        // DecodeAndDraw use it under that lock. The decoder goes under its own lock next.
        m_VideoRender.Release();
    }
    std::lock_guard lock(m_decoderLock);
    DestroyDecoder();
}

BOOL CVideoRenderDec::Write(const BYTE* frame, int length)
{
    if (!frame || length < 4) {
        WriteVideoLog(TRACE_LEVEL_ERROR, "CVideoRenderDec::Write() buffer is invalid size=%d\n", length);
        return FALSE;
    }
    // Every frame that reaches here counts toward the rate, including those dropped next because
    // the queue is full.
    CountFrame(length);
    // A timeout of 0 means a full queue drops the frame instead of blocking the caller.
    CMediaBuffer* buffer = m_queue.GetFree(0);
    if (!buffer) {
        WriteVideoLog(TRACE_LEVEL_ERROR, "CVideoRenderDec::Write() buffer is full size=%d\n", length);
        return FALSE;
    }
    // A frame larger than a queue buffer is not copied (the buffer is not grown), and a
    // buffer without the frame goes back to the free list rather than to the decoder.
    if (static_cast<DWORD>(length) > kQueueBufferBytes || !buffer->SetData(frame, static_cast<DWORD>(length))) {
        WriteVideoLog(TRACE_LEVEL_ERROR, "CVideoRenderDec::Write failed size=%d\n", length);
        m_queue.PutFree(buffer);
        return FALSE;
    }
    m_queue.PutFilled(buffer);
    return TRUE;
}

void CVideoRenderDec::CountFrame(int length)
{
    int frames;
    int kbps;
    {
        std::lock_guard lock(m_statsLock);
        m_periodBytes += length;
        ++m_periodFrames;
        const std::uint32_t now = m_clock.TickMs();
        // TickDiff keeps the difference right across a wrap of the millisecond counter.
        const std::int32_t elapsed = qv::TickDiff(now, m_periodStart);
        if (elapsed < static_cast<std::int32_t>(kStatisticsPeriodMs))
            return;
        frames = m_periodFrames & 0xFFFF;
        // Bits per millisecond equal kilobits per second; for example, 250000 bytes in 1000 ms
        // give 2000000 / 1000 = 2000 kbps. Both reported values are cut to 16 bits.
        kbps = static_cast<int>(static_cast<std::uint32_t>(m_periodBytes * 8 / elapsed) & 0xFFFF);
        m_periodStart = now;
        m_periodBytes = 0;
        m_periodFrames = 0;
    }
    // Called after the statistics lock is released, so the target's callback cannot hold up other
    // writers.
    if (IVideoRenderTarget* target = NotifyTarget())
        target->OnReceiveRate(frames, kbps);
}

IVideoRenderTarget* CVideoRenderDec::NotifyTarget()
{
    std::lock_guard lock(m_notifyLock);
    return m_notifyTarget;
}

void CVideoRenderDec::SetNotify(IVideoRenderTarget* target)
{
    std::lock_guard lock(m_notifyLock);
    m_notifyTarget = target;
}

void CVideoRenderDec::SetDestRect(const VIDEO_RECT& rect)
{
    std::lock_guard lock(m_overlayLock);
    m_destRect = rect;
    // An empty or inverted size is widened to one pixel (left 0 and right 0 give right 1), so the
    // width given to the post-processing level is at least 1.
    if (m_destRect.right <= m_destRect.left)
        m_destRect.right = m_destRect.left + 1;
    if (m_destRect.bottom <= m_destRect.top)
        m_destRect.bottom = m_destRect.top + 1;
    ImgFx_SetPostProcessLevel(m_postProc, m_destRect.right - m_destRect.left);
    m_VideoRender.SetDrawRect(&m_destRect);
}

void CVideoRenderDec::EnableDraw(BOOL enable)
{
    // Taken without a lock; the render thread reads it in DecodeAndDraw and DrawLastPicture.
    m_drawOn = enable ? TRUE : FALSE;
}

void CVideoRenderDec::EnablePostProc(BOOL enable)
{
    std::lock_guard lock(m_overlayLock);
    m_postProcOn = enable ? TRUE : FALSE;
}

void CVideoRenderDec::SetPostProcParams(const ST_POSTPROC_PARAM& params)
{
    std::lock_guard lock(m_overlayLock);
    ImgFx_SetPostProcessParams(m_postProc, &params);
}

void CVideoRenderDec::SetText(const char* text)
{
    std::lock_guard lock(m_overlayLock);
    m_textOn = text ? TRUE : FALSE;
    ImgFx_SetTextString(m_text, text);
}

void CVideoRenderDec::SetLogo(const char* bmpFile, int placement)
{
    std::lock_guard lock(m_overlayLock);
    // LOGO_AT_POSITION turns the single logo off, and positioned logos go through AddLogo instead.
    // A failed load also leaves the logo off.
    m_logoOn = placement != LOGO_AT_POSITION ? TRUE : FALSE;
    if (!m_logoOn)
        return;
    if (!ImgFx_LoadLogo(m_logo, bmpFile, placement))
        m_logoOn = FALSE;
}

void CVideoRenderDec::AddLogo(const char* bmpFile, int x, int y)
{
    m_overlays.SetLogo(bmpFile, x, y);
}

void CVideoRenderDec::Redraw()
{
    // The picture is drawn again on the render thread, which alone draws into the window.
    m_redrawRequested = TRUE;
    m_queue.WakeFilled();
}

BOOL CVideoRenderDec::Snapshot(const char* fileName)
{
    std::lock_guard lock(m_overlayLock);
    // The name is cut to 259 characters, and a null name is stored as empty and returns FALSE. The
    // written picture already carries any post-processing and overlays, since those are drawn into
    // the same buffer. Holding m_overlayLock keeps the render thread from decoding into that
    // buffer during the write.
    m_snapshotFile = fileName ? std::string(fileName).substr(0, 259) : std::string();
    if (!m_drawOn || !m_havePicture || m_snapshotFile.empty())
        return FALSE;
    return SnapshotBmp::Write(m_snapshotFile.c_str(), m_pictureFormat.bmiHeader, m_pbDecompressBits,
                              static_cast<int>(m_imageSize))
               ? TRUE
               : FALSE;
}

void CVideoRenderDec::SetFrameSink(void* user, IVideoFrameSink* sink)
{
    std::lock_guard lock(m_sinkLock);
    m_sinkUser = user;
    m_sink = sink;
}

void CVideoRenderDec::GetFrameFormat(BITMAPINFOHEADER* format)
{
    if (!format)
        return;
    std::lock_guard lock(m_sinkLock);
    *format = m_frameFormat;
}

std::uint64_t CVideoRenderDec::FramesDone()
{
    return m_framesDone.load();
}

bool CVideoRenderDec::WaitFramesDone(std::uint64_t count, int timeoutMs)
{
    std::unique_lock lock(m_doneLock);
    // Returns whether at least count frames were handled within the timeout; the count also
    // includes frames that were not drawn.
    return m_doneCv.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return m_framesDone >= count; });
}

void CVideoRenderDec::FrameDone()
{
    {
        std::lock_guard lock(m_doneLock);
        ++m_framesDone;
    }
    m_doneCv.notify_all();
}

int CVideoRenderDec::ThreadProcEx()
{
    for (;;) {
        // A null buffer means either the queue was stopped or WakeFilled woke the thread.
        CMediaBuffer* buffer = m_queue.GetFilled(qv::kInfinite);
        if (!buffer && !m_stopping) {
            // Woken for a redraw.
            if (m_redrawRequested.exchange(FALSE))
                DrawLastPicture();
            continue;
        }
        if (!buffer) {
            WriteVideoLog(TRACE_LEVEL_ERROR, "CVideoRenderDec::ThreadProcEx() null buffer \n");
            WriteVideoLog(TRACE_LEVEL_ERROR, "CVideoRenderDec::ThreadProcEx() exit \n");
            return 0;
        }
        // A pending redraw is served here only when this frame did not draw; after a drawn frame
        // the request stays set for a later wake-up.
        if (!RealDraw(buffer->GetData(), static_cast<int>(buffer->GetLength())) && m_redrawRequested.exchange(FALSE))
            DrawLastPicture();
        m_queue.PutFree(buffer);
        // Counted for every buffer taken from the queue, drawn or not.
        FrameDone();
    }
}

void CVideoRenderDec::DrawLastPicture()
{
    std::lock_guard lock(m_overlayLock);
    if (m_drawOn && m_havePicture)
        m_VideoRender.Draw(m_pbDecompressBits);
}

void CVideoRenderDec::DestroyDecoder()
{
    VIDEO_Decode_StopDecompress(&mhDecoder);
}

bool CVideoRenderDec::MakeDecoder(int codecType)
{
    DestroyDecoder();
    // The decoder is given the format the window renderer holds, which is the forced 32-bit RGB
    // one.
    m_VideoRender.GetFormat(&m_pictureFormat);
    mhDecoder = VIDEO_Decode_StartDecompress(codecType, &m_pictureFormat.bmiHeader);
    return mhDecoder != nullptr;
}

bool CVideoRenderDec::PrepareFormat(const VideoFrameHeader& header, bool* newDecoder)
{
    const bool custom = header.sizeCode == VideoFrameHeader::kExplicitSize;
    // An explicit-size frame whose size differs from the size the decoder was built for forces
    // both the renderer and the decoder to be rebuilt.
    const bool customChanged = custom && (m_customWidth != m_usedWidth || m_customHeight != m_usedHeight);
    if (header.sizeCode != m_renderSizeCode || !m_VideoRender.IsReady() || customChanged) {
        // A format change can begin only at a key frame; delta frames are dropped until one
        // arrives.
        if (!header.keyFrame) {
            WriteVideoLog(TRACE_LEVEL_ERROR,
                          "CVideoRenderDec::RealDraw !m_FormatHeader.bKeyFrame LastKeyFSeq=%d, LastFSeq=%d, "
                          "CurKeyFSeq=%d, CurFSeq=%d\n",
                          m_lastKeySeq, m_lastFrameIndex, header.keySequence, header.frameIndex);
            return false;
        }
        m_width = header.width;
        m_height = header.height;
        VIDEO_BITMAPINFO format;
        format.bmiHeader.biWidth = m_width;
        format.bmiHeader.biHeight = m_height;
        format.bmiHeader.biPlanes = 1;
        format.bmiHeader.biBitCount = 32;
        m_pictureFormat = format;
        m_VideoRender.Release();
        // If Init fails, the renderer stays not ready, so the next frame takes this branch again.
        m_renderSizeCode = 0xFF;
        if (!m_VideoRender.Init(m_window, &m_pictureFormat)) {
            WriteVideoLog(TRACE_LEVEL_ERROR, "CVideoRenderDec::RealDraw() m_VideoRender.Init failed \n");
            return false;
        }
        m_renderSizeCode = header.sizeCode;
        m_VideoRender.SetDrawRect(&m_destRect);
    }
    // The decoder is rebuilt when the codec or size bits differ from those it was built with, when
    // there is no decoder, or when the explicit size changed.
    if (CodecOf(m_formatFlags) != CodecOf(m_decoderFlags) || SizeCodeOf(m_formatFlags) != SizeCodeOf(m_decoderFlags) ||
        !mhDecoder || customChanged) {
        m_decoderFlags = m_formatFlags;
        m_usedWidth = m_customWidth;
        m_usedHeight = m_customHeight;
        // The old picture no longer fits the new format, so snapshots and redraws wait for the
        // first decode.
        m_havePicture = false;
        if (!MakeDecoder(header.codecType)) {
            WriteVideoLog(TRACE_LEVEL_ERROR, "CVideoRenderDec::RealDraw() VIDEO_Decode_StartDecompress failed \n");
            return false;
        }
        {
            std::lock_guard lock(m_sinkLock);
            m_frameFormat = m_pictureFormat.bmiHeader;
        }
        m_imageSize = static_cast<DWORD>(FrameBytes(m_pictureFormat.bmiHeader));
        const DWORD needed = m_imageSize + kDecodeSlack;
        // The buffer only grows; for example, 640x480 at 32 bits needs 1228800 + 1024 bytes. A
        // failed malloc leaves a null buffer with capacity 0, and DecodeAndDraw rejects that.
        if (m_decompressCapacity < needed) {
            std::free(m_pbDecompressBits);
            m_pbDecompressBits = static_cast<BYTE*>(std::malloc(needed));
            m_decompressCapacity = m_pbDecompressBits ? needed : 0;
        }
        // Every effect and the overlay list is pointed at the new picture format.
        ImgFx_InitPostProcess(m_postProc, &m_pictureFormat.bmiHeader, 0);
        ImgFx_SetTextFormat(m_text, &m_pictureFormat.bmiHeader);
        ImgFx_SetLogoFormat(m_logo, &m_pictureFormat.bmiHeader);
        m_overlays.SetFormat(&m_pictureFormat.bmiHeader);
        *newDecoder = true;
    }
    return true;
}

BOOL CVideoRenderDec::RealDraw(const BYTE* frame, int length)
{
    if (!frame || length < VideoFrameHeader::kShortSize)
        return FALSE;
    const BYTE ckf = frame[0];
    const BYTE cf = frame[1];
    const BYTE flags = frame[2];
    if (QuvelanVShowDec())
        WriteVideoLog(TRACE_LEVEL_ERROR, "Dec%d CKF=%d, CF=%d, LKF=%d, LF=%d\n", AsInt(this), ckf, cf, m_lastKeySeq,
                      m_lastFrameIndex);
    // Without the marker bit the frame is dropped before its sequence is checked.
    if (!(flags & kFlagMarker)) {
        WriteVideoLog(TRACE_LEVEL_ERROR,
                      "m_FormatHeader.bFlag != 1 Lost Frame !!!!!!!!!!!!!!!!!!!!!Lost Frame LastKeyFSeq=%d, "
                      "LastFSeq=%d, CurKeyFSeq=%d, CurFSeq=%d\n",
                      m_lastKeySeq, m_lastFrameIndex, ckf, cf);
        return FALSE;
    }
    // The header is checked before the chain moves on, so a malformed frame also breaks
    // the chain: a custom size outside the bounds, or a frame with no data after its header.
    VideoFrameHeader header;
    const bool headerRead = header.Read(frame, length);
    if (!headerRead || length <= header.Size() ||
        (header.sizeCode == VideoFrameHeader::kExplicitSize &&
         (header.width < kMinSide || header.width > kMaxSide || header.height < kMinSide ||
          header.height > kMaxSide))) {
        WriteVideoLog(TRACE_LEVEL_ERROR,
                      "CVideoRenderDec::RealDraw() bad frame header size=%d width=%d height=%d CurKeyFSeq=%d, "
                      "CurFSeq=%d\n",
                      length, headerRead ? header.width : 0, headerRead ? header.height : 0, ckf, cf);
        return FALSE;
    }
    // A key frame restarts the chain at index 0. Each later frame must carry the same key sequence
    // and the previous index plus 1, wrapping through the BYTE cast, so index 0 follows 255.
    if (flags & kFlagKey) {
        m_lastKeySeq = ckf;
        m_lastFrameIndex = 0;
    } else if (ckf == m_lastKeySeq && cf == static_cast<BYTE>(m_lastFrameIndex + 1)) {
        m_lastFrameIndex = cf;
    } else {
        WriteVideoLog(TRACE_LEVEL_ERROR, "Lost Frame LastKeyFSeq=%d, LastFSeq=%d, CurKeyFSeq=%d, CurFSeq=%d\n",
                      m_lastKeySeq, m_lastFrameIndex, ckf, cf);
        return FALSE;
    }
    // The flags are stored only after the frame is accepted, so PrepareFormat compares the
    // accepted frame's codec and size bits.
    m_formatFlags = flags;
    if (header.sizeCode == VideoFrameHeader::kExplicitSize) {
        m_customWidth = header.width;
        m_customHeight = header.height;
    }

    bool newDecoder = false;
    const BOOL drawn = DecodeAndDraw(header, frame, length, &newDecoder);
    // The first picture of a format is told once its decoder exists, outside the locks.
    if (newDecoder)
        if (IVideoRenderTarget* target = NotifyTarget())
            target->OnFirstPicture();
    if (!drawn)
        return FALSE;
    IVideoFrameSink* sink;
    void* user;
    {
        std::lock_guard lock(m_sinkLock);
        sink = m_sink;
        user = m_sinkUser;
    }
    // The sink runs on the render thread, outside the locks, and gets the picture after
    // post-processing and overlays.
    if (sink && m_imageSize != 0)
        sink->OnVideoFrame(user, m_width, m_height, m_pbDecompressBits, static_cast<int>(m_imageSize));
    return TRUE;
}

BOOL CVideoRenderDec::DecodeAndDraw(const VideoFrameHeader& header, const BYTE* frame, int length, bool* newDecoder)
{
    const BYTE ckf = header.keySequence;
    const BYTE cf = header.frameIndex;
    // Both locks stay held for the whole decode and draw, so Snapshot, DrawLastPicture and
    // StopRender's releases never see a half-decoded picture.
    std::lock_guard overlayLock(m_overlayLock);
    std::lock_guard decoderLock(m_decoderLock);
    if (!PrepareFormat(header, newDecoder))
        return FALSE;
    if (!m_pbDecompressBits || !mhDecoder) {
        WriteVideoLog(TRACE_LEVEL_ERROR, "CVideoRenderDec::RealDraw() m_pbDecompressBits=%d mhDecoder=%d error\n",
                      AsInt(m_pbDecompressBits), AsInt(mhDecoder));
        return FALSE;
    }
    VIDEO_CODE_FRAME code;
    code.pIn = frame + header.Size();
    code.unInLen = static_cast<UINT>(length - header.Size());
    code.pOut = m_pbDecompressBits;
    // The decoder is offered the whole capacity, slack included, and a reported output beyond it
    // counts as a failure.
    code.unOutLen = m_decompressCapacity;
    const bool decoded = VIDEO_Decode_Decompress(mhDecoder, &code) && code.unOutLen <= m_decompressCapacity;
    if (!decoded) {
        WriteVideoLog(TRACE_LEVEL_ERROR,
                      "Decode Frame Failed-----  LastKeyFSeq=%d, LastFSeq=%d, CurKeyFSeq=%d, CurFSeq=%d\n",
                      m_lastKeySeq, m_lastFrameIndex, ckf, cf);
        // After a failed WMV9 decode the decoder is rebuilt at once; other codecs keep theirs.
        if (header.codecType == VIDEO_CODEC_WMV9)
            MakeDecoder(header.codecType);
        return FALSE;
    }
    // Set even while drawing is off, so a later EnableDraw lets snapshots and redraws use this
    // picture.
    m_havePicture = true;
    if (m_drawOn) {
        BYTE* picture = m_pbDecompressBits;
        const int size = static_cast<int>(m_imageSize);
        // WMV9 pictures skip post-processing.
        if (m_postProcOn && header.codecType != VIDEO_CODEC_WMV9)
            ImgFx_PostProcess(m_postProc, picture, size);
        if (m_textOn)
            ImgFx_DrawText(m_text, picture, size);
        if (m_logoOn)
            ImgFx_DrawLogo(m_logo, picture, size);
        // The layers go in order: post-processing, the single text, the single logo, then the
        // positioned overlays, each drawn over the one before.
        m_overlays.Draw(picture, size);
        // An exception from presenting is logged, and the frame still counts as drawn.
        try {
            m_VideoRender.Draw(picture);
        } catch (...) {
            WriteVideoLog(TRACE_LEVEL_ERROR, "CVideoRenderDec::RealDraw Draw Error......\n");
        }
    }
    return TRUE;
}
