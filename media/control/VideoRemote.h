#pragma once
// Another member's video: takes that member's video packets, puts the frames together
// (plainly, or through the FEC decoder, its FEC thread and the playout cache) and hands
// them to a renderer of the video engine, which decodes and draws them into the window.
// It tells the server to pause the stream while the window is tinier than 10 pixels and
// to pick the rate preset when the window's height changes.
//
// Threads: the IVideoView slots on the client's UI thread; ProcessRecvVideoData on the
// stream or session thread under the owning control's lock (it starts and joins the FEC
// thread on a mode change); frames of the FEC path reach the renderer on the playout
// cache's thread. The renderer calls are serialised by the render registry's lock.

#include <atomic>
#include <memory>

#include "media/fec/FecDecoder.h"
#include "media/packets/MediaSender.h"
#include "media/packets/VideoReassembler.h"
#include "media/video/IVideoView.h"
#include "media/video/VideoRender.h"
#include "platform/WinTypes.h"

class CFecReceiveThread;

class CVideoRemote : public IVideoView {
public:
    // A packet of this length or less carries nothing.
    static constexpr int kMinPacket = 5;
    // A window side below this pauses the stream at the server.
    static constexpr LONG kTinySide = 10;

    // sender: NULL in the play control, where window changes make no requests.
    CVideoRemote(WORD wMediaID, IMediaSender* sender);
    virtual ~CVideoRemote();
    CVideoRemote(const CVideoRemote&) = delete;
    CVideoRemote& operator=(const CVideoRemote&) = delete;

    BOOL StartPreview(IVideoRenderTarget* window) override;
    void StopPreview() override;
    int SetPreviewPos(const VIDEO_RECT* rect) override;
    void Redraw() override;
    BOOL Snapshot(const char* fileName) override;
    void SetDrawTextAt(const char* text, int x, int y, BOOL bShow) override;
    BOOL SetFrameSink(void* user, IVideoFrameSink* sink) override;
    BOOL GetFrameFormat(BITMAPINFOHEADER* format) override;
    void EnableRender(BOOL bRender) override;
    void SetDrawText(const char* text, BOOL bShow) override;
    BOOL AddLogo(const char* bmpFile, int x, int y, BOOL bShow) override;
    BOOL SetLogo(const char* bmpFile, int placement, BOOL bShow) override;

    // One received video packet of this member, of any length and content.
    void ProcessRecvVideoData(const BYTE* packet, int length);

    WORD MediaID() const { return m_wMediaID; }
    HRENDER RenderHandle() const { return m_hRender.load(); }
    bool IsFecMode() const { return m_bFecMode; }
    bool HasFecThread() const { return m_fecThread != nullptr; }

protected:
    const WORD m_wMediaID;

private:
    void ReassembleFrame(const BYTE* packet, int length);
    void StopFecThread();
    // The playout cache's callback: one frame of the FEC path.
    static void OnCachedFrame(void* context, const BYTE* frame, int length);

    IMediaSender* const m_sender;
    bool m_bFecMode = false;  // the mode of the last packet
    CFecDecoder m_fecDecoder;
    std::unique_ptr<CFecReceiveThread> m_fecThread;
    VIDEO_RECT m_rect{-1, -1, -1, -1};
    bool m_bTiny = false;
    std::atomic<HRENDER> m_hRender{0};
    CVideoReassembler m_reassembler;
};
