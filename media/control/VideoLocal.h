#pragma once
// The own camera's side of a media-control object: starts and configures the video
// engine's capture-and-encode object, picks bit rate, quality and frame rate, and turns
// every encoded frame into video packets, plain or FEC-protected. Every packet goes
// through SendPacket, which records it while recording is on and sends it while the
// server wants this camera's video. It also lends the local preview view.
//
// Threads: the slots run on the client's UI thread; StartSend, StopSend and SetVideoWidth
// also on the session thread; the frame callback on the capture worker. The lock guards
// the capture handle and the parameter block; the flags the frame callback reads are
// atomics. The frame callback must not call back into the capture object.

#include <atomic>
#include <mutex>

#include "media/fec/FecEncoder.h"
#include "media/packets/MediaSender.h"
#include "media/packets/VideoFragmenter.h"
#include "media/video/VideoCapEncDS.h"
#include "platform/Sync.h"
#include "platform/WinTypes.h"

class CDSCapture;
class CVideoLocalPreview;
class IRecordAVSink;
class IVideoView;

class CVideoLocal {
public:
    // FEC is on from the start, with this code, so that a camera sends before the
    // device settings have been applied.
    static constexpr int kDefaultFecK = 8;
    static constexpr int kDefaultFecM = 2;
    static constexpr int kFecSymbolSize = 512;
    static constexpr int kDefaultBitRate = 512000;
    static constexpr int kMaxBitRateCap = 2048000;
    static constexpr int kDefaultFrameRate = 15;

    CVideoLocal();

    // The virtual slots, in order.
    virtual BOOL StartCapture(int nDevice, int nEncoder, int nUnused, int nFrameRate, int nQualitySmall,
                              int nBitRateSmall, int nQualityLarge, int nBitRateLarge, int nMaxBitRate, int nWidth,
                              int nHeight);
    // 0 small, 1 large: picks the rate preset, not the picture size.
    virtual void SetVideoWidth(BYTE bVideoSizeType);
    virtual int ShowPropertyPage(void* hWndOwner);
    virtual int GetInputCount();
    virtual int GetInputName(int index, char* buf, int size);
    virtual int SelectInput(int index);
    virtual int GetSizeCount();
    virtual int GetSize(int index, int* size);
    // (0, 0, 0) plain; otherwise FEC with k data and m parity symbols.
    virtual void SetEncodeMode(BOOL bFEC, int k, int m);
    virtual void SetBitRate(int kbps);
    virtual void SetFrameRate(int fps);
    virtual void StopCapture();
    virtual ~CVideoLocal();
    virtual BOOL StartSend(WORD wLocalMediaID);
    virtual void StopSend();
    virtual int GetVideoColor(int type);
    virtual int SetVideoColor(int type, int value);
    virtual int GetTVFormat();
    virtual int SetTVFormat(int family);

    BOOL Init();
    void UnInit();
    void SetSender(IMediaSender* sender);
    void SetRecordSink(BOOL bEnable, WORD wLocalMediaID, IRecordAVSink* sink);
    // Lends a new preview view bound to the current capture (any earlier one is deleted).
    CVideoLocalPreview* GetPreview();
    // Takes the lent view back; other views are left alone.
    void ReleasePreview(IVideoView* view);

    // One encoded frame, cut into plain packets; 6 writable bytes in front of frame.
    void SendFrame(BYTE* frame, int length);
    // Every packet of both paths: to the record sink while recording, to the server while
    // sending.
    void SendPacket(const BYTE* packet, int length);

    // For the device dialog's display and for tests.
    ST_CAPENC_PARAM Param();
    int NominalBitRate();
    BYTE SizeType();
    bool IsCapturing();
    bool IsFecOn() const { return m_bFec.load(); }
    int FecK() const { return m_nFecK.load(); }
    int FecM() const { return m_nFecM.load(); }
    bool IsSending() const { return m_bSend.load(); }
    // The capture object, for the tests' waits.
    CDSCapture* CaptureForTest();

private:
    // The FEC encoder's packets come back through SendPacket.
    class PacketGate : public IMediaSender {
    public:
        explicit PacketGate(CVideoLocal* owner) : m_owner(owner) {}
        BOOL SendPacket(const BYTE* packet, int length) override
        {
            m_owner->SendPacket(packet, length);
            return TRUE;
        }
        BOOL SendPauseRecvVideo(WORD, BOOL) override { return FALSE; }
        BOOL SendChangeVideoSize(WORD, int, int) override { return FALSE; }

    private:
        CVideoLocal* m_owner;
    };

    static void OnEncodedFrame(void* user, const char* frame, int length, int keyFrame);
    void OnFrame(BYTE* frame, int length, BOOL keyFrame);
    // Tells the capture to encode exactly when someone takes the packets (lock held).
    void UpdateActive();
    // The preset of the current size type into the block (lock held).
    void ApplySizePreset();
    void ApplyParam();

    bool m_bEngine = false;  // Init took a use of the video engine (owner's thread)
    PacketGate m_gate{this};
    CFecEncoder m_fecEncoder;
    CVideoFragmenter m_fragmenter;

    qv::CCriticalSection m_lock;  // guards the capture handle, the block and the presets
    CDSCapture* m_capture = nullptr;
    ST_CAPENC_PARAM m_param{};
    int m_nominalBitRate = kDefaultBitRate;
    WORD m_presetBitRate[2] = {};
    BYTE m_presetQuality[2] = {};
    BYTE m_sizeType = 0;
    BYTE m_requestedSizeType = 0;
    std::atomic<bool> m_sizeChangePending{false};
    CVideoLocalPreview* m_preview = nullptr;  // owned; lent to the client

    std::atomic<IMediaSender*> m_sender{nullptr};
    std::atomic<bool> m_bFec{true};
    std::atomic<int> m_nFecK{kDefaultFecK};
    std::atomic<int> m_nFecM{kDefaultFecM};
    std::atomic<bool> m_bSend{false};
    std::atomic<WORD> m_wMediaID{0};
    std::mutex m_recordLock;  // held while the record sink is written or replaced
    std::atomic<bool> m_bRecord{false};
    std::atomic<IRecordAVSink*> m_pRecordSink{nullptr};
};
