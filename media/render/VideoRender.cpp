/*
 * Holds one window target plus a 32-bit RGB format forced from the format given to Init, and
 * presents each frame to the window with a signed stride that tells its row order. Init decides
 * whether the renderer is ready. Draw does nothing without a target. Release only forgets the
 * target.
 */
#include "media/render/VideoRender.h"

#include <new>

#include "media/video/IVideoRenderTarget.h"
#include "media/video/VideoLog.h"

CVideoRender::~CVideoRender()
{
    Release();
}

BOOL CVideoRender::Init(IVideoRenderTarget* target, const VIDEO_BITMAPINFO* format)
{
    // Dropping the target first means a failed Init leaves the renderer not ready rather than
    // still bound to the old window.
    Release();
    if (!format)
        return FALSE;
    m_format = *format;
    const LONG width = format->bmiHeader.biWidth;
    const LONG height = format->bmiHeader.biHeight;
    // The window takes 32-bit RGB only.
    m_format.bmiHeader.biCompression = BI_RGB;
    m_format.bmiHeader.biBitCount = 32;
    m_format.bmiHeader.biPlanes = 1;
    m_format.bmiMasks[0] = m_format.bmiMasks[1] = m_format.bmiMasks[2] = 0;
    const std::int64_t bytes = FrameBytes(m_format.bmiHeader);
    m_format.bmiHeader.biSizeImage = static_cast<DWORD>(bytes);
    // The target is kept only for a positive width, a non-zero height and a positive frame size;
    // otherwise Init returns FALSE.
    if (target && width > 0 && height != 0 && bytes > 0)
        m_target = target;
    // The source rectangle always has a positive height, which Draw uses as its row count.
    m_srcRect = VIDEO_RECT{0, 0, width, AbsHeight(m_format.bmiHeader)};
    WriteVideoLog(TRACE_LEVEL_ERROR, "CVideoRender::Init(HWND hwndDraw=%d,width=%d,height=%d, bicom=%d) m_fnDraw=%d\n ",
                  static_cast<int>(reinterpret_cast<std::uintptr_t>(target)), static_cast<int>(width),
                  static_cast<int>(height), static_cast<int>(format->bmiHeader.biCompression), m_target ? 1 : 0);
    return m_target ? TRUE : FALSE;
}

void CVideoRender::Release()
{
    m_target = nullptr;
}

void CVideoRender::SetDrawRect(const VIDEO_RECT* rect)
{
    if (rect)
        m_drawRect = *rect;
}

void CVideoRender::GetFormat(VIDEO_BITMAPINFO* out) const
{
    if (out)
        *out = m_format;
}

void CVideoRender::Draw(const BYTE* frame)
{
    if (!m_target || !frame)
        return;
    const int width = m_srcRect.right;
    const int height = m_srcRect.bottom;
    // A 32-bit row is already whole words; for example, width 100 gives a 400-byte stride.
    const int stride = static_cast<int>(DibStride(width, 32));
    // A bottom-up picture goes to the window as it is, its top row last in memory.
    const bool bottomUp = m_format.bmiHeader.biHeight > 0;
    // For a bottom-up frame of height 480 and stride 400, the top row starts at byte 479*400 =
    // 191600, and the negative stride walks back up through memory.
    const BYTE* top = bottomUp && height > 0 ? frame + static_cast<size_t>(height - 1) * stride : frame;
    m_target->PresentPicture(top, width, height, bottomUp ? -stride : stride, m_drawRect.left, m_drawRect.top,
                             m_drawRect.right, m_drawRect.bottom);
}
