#pragma once
// The local preview of a capture: frames in the capture format are converted to the
// window's format when they differ, stamped with a caption, a logo and the positioned
// overlays, drawn, saved once as a snapshot on request and passed to an optional frame
// sink (the client's per-window recorder).
//
// Threads: WriteData runs on the capture worker, the set-up calls on the owner's thread;
// both take the preview's lock, except EnableRender (a flag read at the next frame). The
// sink is called without the lock.

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "media/imgfx/BitmapInfo.h"
#include "media/render/OverlayList.h"
#include "media/render/VideoRender.h"
#include "media/video/IVideoPreview.h"
#include "media/video/VideoRender.h"
#include "platform/Sync.h"

class CImgConverter;
class CTextOverlay;
class CLogoOverlay;
class IVideoFrameSink;
class IVideoRenderTarget;

class CVideoRenderRaw : public IVideoPreview {
public:
    // window: what is drawn into (null: nothing is ever drawn).
    explicit CVideoRenderRaw(IVideoRenderTarget* window);
    ~CVideoRenderRaw() override;
    CVideoRenderRaw(const CVideoRenderRaw&) = delete;
    CVideoRenderRaw& operator=(const CVideoRenderRaw&) = delete;

    BOOL StartRender(IVideoRenderTarget* window, const BITMAPINFOHEADER* input);
    void StopRender();
    BOOL ResetFormat(const BITMAPINFOHEADER* input);
    void SetDrawRect(const VIDEO_RECT* rect);
    const VIDEO_RECT& DrawRect() const { return m_drawRect; }

    // IVideoPreview.
    int Start(const BITMAPINFOHEADER& format) override;
    void Stop() override;
    int WriteData(const BYTE* frame, int length) override;
    int EnableRender(int enable) override;
    int SetDrawRect(const VideoRect* rect) override;
    int SetText(const char* text) override;
    int SetLogo(const char* bmpFile, int placement) override;
    int AddText(const char* text, int x, int y) override;
    int AddLogo(const char* bmpFile, int x, int y) override;
    // 1 when the request is stored: the next drawn frame goes to the file.
    int Snapshot(const char* file) override;
    void SetSink(void* user, IVideoFrameSink* sink) override;
    int GetFormat(BITMAPINFOHEADER* format) override;

private:
    void StopLocked();

    IVideoFrameSink* m_sink = nullptr;
    void* m_sinkUser = nullptr;
    BITMAPINFOHEADER m_outFormat{};
    DWORD m_outImageSize = 0;

    CImgConverter* m_converter = nullptr;
    BOOL m_captionOn = FALSE;
    CTextOverlay* m_caption = nullptr;
    CLogoOverlay* m_logo = nullptr;
    BOOL m_logoOn = FALSE;

    IVideoRenderTarget* m_window;
    qv::CCriticalSection m_lock;
    CVideoRender m_VideoRender;
    // Shared with a sink call that runs after the lock is left, so a Stop on the owner's
    // thread cannot free the picture under it.
    std::shared_ptr<std::vector<BYTE>> m_pbConvertBuffer;
    VIDEO_RECT m_drawRect{0, 0, 1, 1};
    VIDEO_BITMAPINFO m_bmiOut;
    BITMAPINFOHEADER m_biIn{};
    std::atomic<int> m_bEnableRend{1};
    bool m_snapshotPending = false;
    std::string m_snapshotFile;
    COverlayList m_overlays;
};
