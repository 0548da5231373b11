/*
 * Shows local capture frames in a preview window. StartRender takes the capture format and asks
 * the renderer for the window's format. It sizes a shared picture buffer for that format and makes
 * a converter only when the two formats differ. WriteData, under the lock, converts or copies each
 * frame into that buffer, stamps the caption, logo and positioned overlays, draws it and writes
 * any pending snapshot; it then calls the sink outside the lock. StopRender releases the renderer
 * and the buffer, so WriteData refuses frames until the next StartRender.
 */
#include "media/render/VideoRenderRaw.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <new>

#include "media/imgfx/ImgFx.h"
#include "media/render/SnapshotBmp.h"
#include "media/video/IVideoFrameSink.h"
#include "media/video/QuvelanV.h"
#include "media/video/VideoLog.h"

namespace {

// Bytes in one input frame: biSizeImage when set, else computed by FrameBytes; WriteData accepts
// only frames of exactly this length.
DWORD ImageBytes(const BITMAPINFOHEADER& bi)
{
    return bi.biSizeImage ? bi.biSizeImage : static_cast<DWORD>(FrameBytes(bi));
}

}  // namespace

CVideoRenderRaw::CVideoRenderRaw(IVideoRenderTarget* window) : m_window(window)
{
    m_caption = ImgFx_CreateTextOverlay();
    m_logo = ImgFx_CreateLogoOverlay();
}

CVideoRenderRaw::~CVideoRenderRaw()
{
    StopRender();
    ImgFx_Free(&m_converter);
    ImgFx_Free(&m_caption);
    ImgFx_Free(&m_logo);
    m_overlays.Clear();
}

BOOL CVideoRenderRaw::StartRender(IVideoRenderTarget* window, const BITMAPINFOHEADER* input)
{
    if (!window || !input)
        return FALSE;
    std::lock_guard lock(m_lock);
    m_window = window;
    m_biIn = *input;
    VIDEO_BITMAPINFO out;
    out.bmiHeader.biWidth = input->biWidth;
    out.bmiHeader.biHeight = AbsHeight(*input);
    out.bmiHeader.biBitCount = input->biBitCount;
    out.bmiHeader.biPlanes = 1;
    if (!m_VideoRender.Init(window, &out))
        return FALSE;
    m_VideoRender.SetDrawRect(&m_drawRect);
    // The output format is what the renderer settled on, which may differ from what was asked;
    // buffer size, converter choice and overlays all follow it.
    m_VideoRender.GetFormat(&m_bmiOut);
    m_outFormat = m_bmiOut.bmiHeader;
    m_outImageSize = static_cast<DWORD>(FrameBytes(m_outFormat));
    // A new buffer object on each start, so a sink call still holding the previous one keeps it
    // alive; on bad_alloc no buffer is left and WriteData refuses every frame.
    try {
        m_pbConvertBuffer = std::make_shared<std::vector<BYTE>>(m_outImageSize);
    } catch (const std::bad_alloc&) {
        m_pbConvertBuffer.reset();
        return FALSE;
    }
    // Example: a 640x480 capture into a 640x480 output with the same compression and bit count
    // gets no converter, and WriteData copies each frame instead.
    ImgFx_Free(&m_converter);
    if (m_biIn.biWidth != m_outFormat.biWidth || AbsHeight(m_biIn) != AbsHeight(m_outFormat) ||
        m_biIn.biCompression != m_outFormat.biCompression || m_biIn.biBitCount != m_outFormat.biBitCount) {
        m_converter = ImgFx_CreateConverter();
        ImgFx_InitConverter(m_converter, &m_biIn, &m_outFormat, 0);
    }
    // The overlays are set to the output format because they stamp the picture after conversion.
    ImgFx_SetTextFormat(m_caption, &m_outFormat);
    ImgFx_SetLogoFormat(m_logo, &m_outFormat);
    m_overlays.SetFormat(&m_outFormat);
    WriteVideoLog(TRACE_LEVEL_ERROR,
                  "<CVideoRenderRaw::StartRender>, convert format, source format:biCompression=%u, biBitCount=%d, "
                  "biWidth=%d, biHeight=%d, biImageSize=%d\t\tdestination format:biCompression=%u, biBitCount=%d, "
                  "biWidth=%d, biHeight=%d, biImageSize=%d\n",
                  static_cast<unsigned>(m_biIn.biCompression), m_biIn.biBitCount, static_cast<int>(m_biIn.biWidth),
                  static_cast<int>(m_biIn.biHeight), static_cast<int>(m_biIn.biSizeImage),
                  static_cast<unsigned>(m_outFormat.biCompression), m_outFormat.biBitCount,
                  static_cast<int>(m_outFormat.biWidth), static_cast<int>(m_outFormat.biHeight),
                  static_cast<int>(m_outImageSize));
    return TRUE;
}

void CVideoRenderRaw::StopLocked()
{
    m_VideoRender.Release();
    m_pbConvertBuffer.reset();
}

void CVideoRenderRaw::StopRender()
{
    std::lock_guard lock(m_lock);
    StopLocked();
}

BOOL CVideoRenderRaw::ResetFormat(const BITMAPINFOHEADER* input)
{
    // The lock is released between stop and start, so a WriteData arriving in between finds no
    // buffer and is refused.
    StopRender();
    return StartRender(m_window, input);
}

int CVideoRenderRaw::WriteData(const BYTE* frame, int length)
{
    std::shared_ptr<std::vector<BYTE>> picture;
    int pictureLength = 0;
    IVideoFrameSink* sink;
    void* user;
    int width;
    int height;
    {
        std::lock_guard lock(m_lock);
        const int enabled = m_bEnableRend.load();
        // Example: for 352x288 I420 with biSizeImage 0 the length comes from FrameBytes, and a
        // frame one byte shorter is logged and gets 0.
        if (!enabled || !m_pbConvertBuffer || !frame || length != static_cast<int>(ImageBytes(m_biIn))) {
            WriteVideoLog(
                TRACE_LEVEL_ERROR,
                "CVideoRenderRaw::WriteData()  error m_bEnableRend=%d, m_pbConvertBuffer=%d,\t\t\tunDataLen=%d, "
                "m_biIn.biSizeImage=%d\n",
                enabled, m_pbConvertBuffer ? 1 : 0, length, static_cast<int>(m_biIn.biSizeImage));
            return 0;
        }
        if (QuvelanVShowLocal())
            WriteVideoLog(TRACE_LEVEL_ERROR, "LDraw%d, DL=%d\n", 0, length);
        // The local shared copy keeps the picture alive for the sink call after the lock is left,
        // even if a Stop resets the member meanwhile.
        picture = m_pbConvertBuffer;
        BYTE* out = picture->data();
        const int outLength = static_cast<int>(m_outImageSize);
        // The caller's frame is never written: without a conversion it is copied, then
        // stamped.
        if (m_converter)
            ImgFx_Convert(m_converter, frame, length, out);
        else
            std::memcpy(out, frame, std::min<size_t>(static_cast<size_t>(length), picture->size()));
        // The sink gets the converted size with a converter, else the input length.
        pictureLength = m_converter ? outLength : length;
        // A throw while stamping or drawing is logged and dropped; the snapshot and sink still
        // follow.
        try {
            if (m_captionOn)
                ImgFx_DrawText(m_caption, out, outLength);
            if (m_logoOn)
                ImgFx_DrawLogo(m_logo, out, outLength);
            m_overlays.Draw(out, outLength);
            m_VideoRender.Draw(out);
        } catch (...) {
            WriteVideoLog(TRACE_LEVEL_ERROR, "CVideoRenderRaw::WriteData , Draw Error======= \n");
        }
        // The snapshot is taken after stamping, so the file holds the caption and overlays; the
        // request is cleared after this one frame.
        if (m_snapshotPending) {
            SnapshotBmp::Write(m_snapshotFile.c_str(), m_outFormat, out, outLength);
            m_snapshotPending = false;
        }
        sink = m_sink;
        user = m_sinkUser;
        width = m_outFormat.biWidth;
        height = AbsHeight(m_outFormat);
    }
    // Called outside the lock so a slow sink does not hold up the set-up calls.
    if (sink && length != 0)
        sink->OnVideoFrame(user, width, height, picture->data(), pictureLength);
    return 1;
}

int CVideoRenderRaw::EnableRender(int enable)
{
    // Atomic store without the lock; it takes effect at the next WriteData.
    m_bEnableRend = enable;
    return 1;
}

void CVideoRenderRaw::SetDrawRect(const VIDEO_RECT* rect)
{
    if (!rect)
        return;
    std::lock_guard lock(m_lock);
    m_drawRect = *rect;
    // A zero width or height is widened to one pixel, e.g. {10,10,10,20} becomes {10,10,11,20}.
    if (m_drawRect.right == m_drawRect.left)
        m_drawRect.right = m_drawRect.left + 1;
    if (m_drawRect.bottom == m_drawRect.top)
        m_drawRect.bottom = m_drawRect.top + 1;
    m_VideoRender.SetDrawRect(&m_drawRect);
}

int CVideoRenderRaw::SetDrawRect(const VideoRect* rect)
{
    if (!rect)
        return 0;
    const VIDEO_RECT r{rect->left, rect->top, rect->right, rect->bottom};
    SetDrawRect(&r);
    return 1;
}

int CVideoRenderRaw::SetText(const char* text)
{
    std::lock_guard lock(m_lock);
    // Null turns the caption off but leaves the last string in the overlay.
    m_captionOn = text ? TRUE : FALSE;
    if (text)
        ImgFx_SetTextString(m_caption, text);
    return 1;
}

int CVideoRenderRaw::SetLogo(const char* bmpFile, int placement)
{
    std::lock_guard lock(m_lock);
    m_logoOn = FALSE;
    // The logo stays off for the positioned placement or an unreadable file, and the call still
    // returns 1.
    if (placement == LOGO_AT_POSITION || !COverlayList::Readable(bmpFile))
        return 1;
    m_logoOn = ImgFx_LoadLogo(m_logo, bmpFile, placement) ? TRUE : FALSE;
    return 1;
}

int CVideoRenderRaw::AddText(const char* text, int x, int y)
{
    // The overlay list keeps positioned overlays and stamps them on every frame after the caption
    // and logo.
    m_overlays.SetText(text, x, y);
    return 1;
}

int CVideoRenderRaw::AddLogo(const char* bmpFile, int x, int y)
{
    m_overlays.SetLogo(bmpFile, x, y);
    return 1;
}

int CVideoRenderRaw::Snapshot(const char* file)
{
    if (!file)
        return 0;
    std::lock_guard lock(m_lock);
    // The name is cut to 259 characters.
    m_snapshotFile = std::string(file).substr(0, 259);
    m_snapshotPending = true;
    return 1;
}

void CVideoRenderRaw::SetSink(void* user, IVideoFrameSink* sink)
{
    std::lock_guard lock(m_lock);
    m_sinkUser = user;
    m_sink = sink;
}

int CVideoRenderRaw::GetFormat(BITMAPINFOHEADER* format)
{
    if (!format)
        return 0;
    std::lock_guard lock(m_lock);
    *format = m_outFormat;
    return 1;
}

// Uses the window given at construction or at the last StartRender.
int CVideoRenderRaw::Start(const BITMAPINFOHEADER& format)
{
    return StartRender(m_window, &format);
}

void CVideoRenderRaw::Stop()
{
    StopRender();
}
