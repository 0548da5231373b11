/*
 * Turns one member's video packets into frames for a renderer and reports window changes to the
 * server through the sender. Each packet picks its path by its FEC flag: plain packets are joined
 * into frames and written to the renderer on the calling thread, while FEC packets go to the
 * decoder, whose receive thread hands finished frames back through OnCachedFrame. A change of flag
 * between packets sets up or tears down the decoder and its thread before the packet is handled.
 * The renderer handle is atomic because the client's slots, the packet path and the FEC thread all
 * read it.
 */
#include "media/control/VideoRemote.h"

#include "common/TraceLog.h"
#include "media/fec/FecReceiveThread.h"
#include "media/packets/MediaPacket.h"
#include "platform/Clock.h"

namespace {

// The last frame any receiver handed over from its playout cache, for the trace.
std::atomic<std::uint32_t> g_lastRenderWrite{0};

}  // namespace

CVideoRemote::CVideoRemote(WORD wMediaID, IMediaSender* sender) : m_wMediaID(wMediaID), m_sender(sender) {}

CVideoRemote::~CVideoRemote()
{
    // The qualified call runs this class's teardown whatever a subclass overrides.
    CVideoRemote::StopPreview();
}

BOOL CVideoRemote::StartPreview(IVideoRenderTarget* window)
{
    WriteTraceLevel(TRACE_LEVEL_INFO, "CVideoRemote::StartPreview 1\n");
    HRENDER handle = VIDEORenderCreate(window);
    if (!handle)
        return FALSE;
    // A renderer of an earlier start goes; the window now has this one.
    if (HRENDER old = m_hRender.exchange(handle))
        VIDEORenderDestroy(old);
    WriteTraceLevel(TRACE_LEVEL_INFO, "CVideoRemote::StartPreview 2\n");
    VIDEORenderSetNotify(handle, window);
    WriteTraceLevel(TRACE_LEVEL_INFO, "CVideoRemote::StartPreview 3\n");
    return TRUE;
}

void CVideoRemote::StopPreview()
{
    // The thread holds a pointer to the decoder and writes frames to the renderer, so it is
    // stopped and released before the decoder closes and the handle goes.
    StopFecThread();
    m_fecDecoder.CloseFecDec();
    if (HRENDER handle = m_hRender.exchange(0))
        VIDEORenderDestroy(handle);
}

void CVideoRemote::StopFecThread()
{
    if (!m_fecThread)
        return;
    m_fecThread->Stop();
    m_fecThread.reset();
}

int CVideoRemote::SetPreviewPos(const VIDEO_RECT* rect)
{
    if (!rect)
        return 0;
    // The same rectangle again sends no requests and returns 0. m_rect starts at all -1, so the
    // first real rectangle always gets through.
    if (rect->left == m_rect.left && rect->top == m_rect.top && rect->right == m_rect.right &&
        rect->bottom == m_rect.bottom)
        return 0;
    WriteTraceLevel(TRACE_LEVEL_INFO, "CVideoRemote::SetPreviewPos 1\n");
    VIDEORenderSetPos(m_hRender, rect);
    WriteTraceLevel(TRACE_LEVEL_INFO, "CVideoRemote::SetPreviewPos 2\n");
    const LONG width = rect->right - rect->left;
    const LONG height = rect->bottom - rect->top;
    // Example: 640 x 8 is tiny because 8 < 10, so the server pauses this stream and rendering
    // stops. Going back to 640 x 480 resumes both, but only on a change of state.
    const bool tiny = width < kTinySide || height < kTinySide;
    if (m_sender && tiny != m_bTiny) {
        m_bTiny = tiny;
        m_sender->SendPauseRecvVideo(m_wMediaID, tiny ? TRUE : FALSE);
        EnableRender(tiny ? FALSE : TRUE);
    }
    WriteTraceLevel(TRACE_LEVEL_INFO, "CVideoRemote::SetPreviewPos 3\n");
    // On the first call the stored height is -1 - -1 = 0, so a 480-pixel window reports 0 to 480.
    const LONG oldHeight = m_rect.bottom - m_rect.top;
    if (m_sender && height != oldHeight)
        m_sender->SendChangeVideoSize(m_wMediaID, oldHeight, height);
    m_rect = *rect;
    return 1;
}

void CVideoRemote::Redraw()
{
    if (HRENDER handle = m_hRender)
        VIDEORenderRedraw(handle);
}

BOOL CVideoRemote::Snapshot(const char* fileName)
{
    HRENDER handle = m_hRender;
    return handle && fileName ? VIDEORenderSnapshot(handle, fileName) : FALSE;
}

void CVideoRemote::SetDrawTextAt(const char* text, int, int, BOOL bShow)
{
    WriteTraceLevel(TRACE_LEVEL_INFO, "CVideoRemote::SetDrawText 1\n");
    // The position arguments are ignored here; hiding the text passes a null string.
    VIDEORenderSetText(m_hRender, bShow ? text : nullptr);
    WriteTraceLevel(TRACE_LEVEL_INFO, "CVideoRemote::SetDrawText 2\n");
}

BOOL CVideoRemote::SetFrameSink(void* user, IVideoFrameSink* sink)
{
    return VIDEORenderSetFrameSink(m_hRender, user, sink);
}

BOOL CVideoRemote::GetFrameFormat(BITMAPINFOHEADER* format)
{
    return format ? VIDEORenderGetFrameFormat(m_hRender, format) : FALSE;
}

void CVideoRemote::EnableRender(BOOL bRender)
{
    VIDEORenderEnable(m_hRender, bRender);
}

void CVideoRemote::SetDrawText(const char* text, BOOL bShow)
{
    CVideoRemote::SetDrawTextAt(text, 0, 0, bShow);
}

BOOL CVideoRemote::AddLogo(const char* bmpFile, int x, int y, BOOL bShow)
{
    return VIDEORenderAddLogo(m_hRender, bShow ? bmpFile : nullptr, x, y);
}

BOOL CVideoRemote::SetLogo(const char* bmpFile, int placement, BOOL bShow)
{
    return VIDEORenderSetLogo(m_hRender, bmpFile, bShow ? placement : 254);
}

void CVideoRemote::ProcessRecvVideoData(const BYTE* packet, int length)
{
    if (!packet || length <= kMinPacket) {
        WriteTraceLevel(TRACE_LEVEL_INFO, "CVideoRemote::ProcessRecvVideoData 1\n");
        return;
    }
    // Byte 3 of each packet carries the FEC flag, and a switch between modes is handled here
    // before the packet is used.
    const bool fec = (packet[3] & MD_VIDEO_FLAG_FEC) != 0;
    if (fec != m_bFecMode) {
        WriteTraceLevel(TRACE_LEVEL_INFO, "CVideoRemote::ProcessRecvVideoData  m_bEnableFE() != pMedia->bFEC()\n");
        if (fec) {
            m_fecDecoder.InitFecDec();
            if (!m_fecThread) {
                // The thread is kept only when it starts; without it, FEC data still reaches the
                // decoder.
                auto thread = std::make_unique<CFecReceiveThread>(&m_fecDecoder, this, &CVideoRemote::OnCachedFrame);
                if (thread->Start())
                    m_fecThread = std::move(thread);
            }
        } else {
            StopFecThread();
            m_fecDecoder.CloseFecDec();
        }
        m_bFecMode = fec;
    }
    if (fec)
        m_fecDecoder.OnRecvFecData(packet, length);
    else
        ReassembleFrame(packet, length);
}

void CVideoRemote::ReassembleFrame(const BYTE* packet, int length)
{
    const BYTE* frame = nullptr;
    int frameLength = 0;
    // Only a whole reassembled frame of non-zero length reaches the renderer.
    if (m_reassembler.AddPacket(packet, length, &frame, &frameLength) && frameLength > 0)
        VIDEORenderWrite(m_hRender, frame, frameLength);
}

void CVideoRemote::OnCachedFrame(void* context, const BYTE* frame, int length)
{
    const std::uint32_t now = qv::GetTickCount();
    // The exchange gives the gap since any receiver's previous cached frame. The first gap is
    // measured from 0.
    const std::uint32_t last = g_lastRenderWrite.exchange(now);
    WriteTraceLevel(TRACE_LEVEL_INFO, "RenderWrite  = %d\r\n", static_cast<int>(now - last));
    auto* self = static_cast<CVideoRemote*>(context);
    VIDEORenderWrite(self->m_hRender, frame, length);
}
