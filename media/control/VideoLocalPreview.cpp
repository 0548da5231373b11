/*
 * A local preview view. It presents the remote-view interface but draws the own camera's picture
 * through the capture object's preview calls, using the preview id the capture hands out. It
 * remembers the window, rectangle, render flag and text it is given. Attach can then restart the
 * preview and replay them when the capture object is replaced. StopPreview drops the engine
 * preview but leaves m_bStarted set, which is what lets Attach restart it.
 */
#include "media/control/VideoLocalPreview.h"

#include "media/video/IVideoRenderTarget.h"
#include "media/video/QuvelanV.h"

CVideoLocalPreview::CVideoLocalPreview(WORD wMediaID, CDSCapture* capture)
    : CVideoRemote(wMediaID, nullptr), m_capture(capture)
{}

CVideoLocalPreview::~CVideoLocalPreview()
{
    // The qualified call makes the destructor use this class's StopPreview.
    CVideoLocalPreview::StopPreview();
}

BOOL CVideoLocalPreview::StartPreview(IVideoRenderTarget* window)
{
    // Any earlier preview is removed first, so repeated calls hold only one preview id.
    StopPreview();
    m_nPreviewID = QuvelanVCapAddPreview(m_capture, window);
    // The window is told of its first picture at once, without waiting for a frame.
    if (window)
        window->OnFirstPicture();
    m_window = window;
    m_bStarted = true;
    // TRUE only when the capture handed out a preview id; the window and started flag are
    // remembered either way.
    return m_nPreviewID != 0;
}

void CVideoLocalPreview::StopPreview()
{
    if (m_nPreviewID)
        QuvelanVCapRemovePreview(m_capture, m_nPreviewID);
    m_nPreviewID = 0;
}

int CVideoLocalPreview::SetPreviewPos(const VIDEO_RECT* rect)
{
    if (!rect)
        return 0;
    // The rectangle is kept for Attach even when no preview is running.
    m_rect = *rect;
    m_bHaveRect = true;
    return QuvelanVCapSetPreviewRect(m_capture, m_nPreviewID, rect);
}

BOOL CVideoLocalPreview::Snapshot(const char* fileName)
{
    return fileName ? QuvelanVCapSnapshotPreview(m_capture, m_nPreviewID, fileName) : FALSE;
}

void CVideoLocalPreview::SetDrawTextAt(const char* text, int x, int y, BOOL bShow)
{
    m_text = text ? text : "";
    m_bShowText = bShow != 0;
    // Hidden text also resets the position to -1, -1, so Attach replays it through SetDrawText.
    if (bShow) {
        QuvelanVCapAddPreviewText(m_capture, m_nPreviewID, m_text.c_str(), x, y);
        m_textX = x;
        m_textY = y;
    } else {
        QuvelanVCapAddPreviewText(m_capture, m_nPreviewID, nullptr, x, y);
        m_textX = -1;
        m_textY = -1;
    }
}

BOOL CVideoLocalPreview::SetFrameSink(void* user, IVideoFrameSink* sink)
{
    return QuvelanVCapSetPreviewSink(m_capture, m_nPreviewID, user, sink);
}

BOOL CVideoLocalPreview::GetFrameFormat(BITMAPINFOHEADER* format)
{
    return format ? QuvelanVCapGetPreviewFormat(m_capture, m_nPreviewID, format) : FALSE;
}

void CVideoLocalPreview::EnableRender(BOOL bRender)
{
    m_bRender = bRender != 0;
    QuvelanVCapEnablePreview(m_capture, m_nPreviewID, bRender);
}

void CVideoLocalPreview::SetDrawText(const char* text, BOOL bShow)
{
    m_text = text ? text : "";
    m_bShowText = bShow != 0;
    m_textX = -1;
    m_textY = -1;
    QuvelanVCapSetPreviewText(m_capture, m_nPreviewID, bShow ? m_text.c_str() : nullptr);
}

BOOL CVideoLocalPreview::AddLogo(const char* bmpFile, int x, int y, BOOL bShow)
{
    // Logos go straight to the capture and are not remembered, so Attach does not restore them.
    return QuvelanVCapAddPreviewLogo(m_capture, m_nPreviewID, bShow ? bmpFile : nullptr, x, y);
}

BOOL CVideoLocalPreview::SetLogo(const char* bmpFile, int placement, BOOL bShow)
{
    return QuvelanVCapSetPreviewLogo(m_capture, m_nPreviewID, bmpFile, bShow ? placement : 254);
}

void CVideoLocalPreview::Attach(CDSCapture* capture)
{
    // The same capture with a running preview was only reset, so the preview is kept.
    if (capture && capture == m_capture && m_nPreviewID)
        return;  // re-configured, not replaced
    StopPreview();
    m_capture = capture;
    // A preview never started stays stopped; with no capture the old preview is only dropped.
    if (!capture || !m_bStarted)
        return;
    StartPreview(m_window);
    EnableRender(m_bRender ? TRUE : FALSE);
    if (m_bHaveRect) {
        // The rect and text are copied first because the setters overwrite the members they would
        // be read from.
        const VIDEO_RECT rect = m_rect;
        SetPreviewPos(&rect);
    }
    const std::string text = m_text;
    if (m_textX == -1 && m_textY == -1)
        SetDrawText(text.c_str(), m_bShowText ? TRUE : FALSE);
    else
        SetDrawTextAt(text.c_str(), m_textX, m_textY, m_bShowText ? TRUE : FALSE);
}
