#pragma once
// The own camera's picture in a client window: the view slots of a video receiver, done
// on a preview of the capture object instead of a renderer. It keeps what the client set
// and applies it again when the capture object is replaced.
//
// Threads: everything on the client's UI thread; Attach under the local stream's lock.

#include <cstdint>
#include <string>

#include "media/control/VideoRemote.h"

class CDSCapture;

class CVideoLocalPreview : public CVideoRemote {
public:
    CVideoLocalPreview(WORD wMediaID, CDSCapture* capture);
    ~CVideoLocalPreview() override;

    BOOL StartPreview(IVideoRenderTarget* window) override;
    void StopPreview() override;
    int SetPreviewPos(const VIDEO_RECT* rect) override;
    void Redraw() override {}
    BOOL Snapshot(const char* fileName) override;
    void SetDrawTextAt(const char* text, int x, int y, BOOL bShow) override;
    BOOL SetFrameSink(void* user, IVideoFrameSink* sink) override;
    BOOL GetFrameFormat(BITMAPINFOHEADER* format) override;
    void EnableRender(BOOL bRender) override;
    void SetDrawText(const char* text, BOOL bShow) override;
    BOOL AddLogo(const char* bmpFile, int x, int y, BOOL bShow) override;
    BOOL SetLogo(const char* bmpFile, int placement, BOOL bShow) override;

    // Leaves the old capture object and, with a new one, starts again as the client set it.
    void Attach(CDSCapture* capture);

    int PreviewID() const { return m_nPreviewID; }
    bool IsRenderEnabled() const { return m_bRender; }

private:
    CDSCapture* m_capture;
    int m_nPreviewID = 0;
    // What the client set, applied again on a new capture object.
    bool m_bRender = true;
    bool m_bHaveRect = false;
    VIDEO_RECT m_rect{};
    std::string m_text;
    int m_textX = -1;
    int m_textY = -1;
    bool m_bShowText = false;
    bool m_bStarted = false;
    IVideoRenderTarget* m_window = nullptr;
};
