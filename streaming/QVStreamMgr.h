#pragma once
// The handle behind the library's exports: it owns the sender, the connection manager and
// the receiver, links them, and forwards the streams to the caller's record sink.

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "streaming/NetManager.h"
#include "streaming/QVStream.h"

class CQVAVCptWith;
class CQVStreamMaker;

class CQVStreamMgr : public IStreamOwner {
public:
    // retryMs: the connection's wait between two attempts.
    static CQVStreamMgr* Create(IStreamNotify* notify, DWORD retryMs = 8000);
    virtual ~CQVStreamMgr();
    // Ends and deletes the parts; a second call (the destructor's) finds nothing to do.
    BOOL Destroy();

    BOOL Connect(const char* ip, WORD port, WORD userId, DWORD password);
    BOOL Disconnect();
    BOOL ReqStartRecMediaData(BOOL bRec, WORD srcId, DWORD srcPassword);
    BOOL OpenMedia(ST_STREAM_OPEN_PARAM* param);
    BOOL CloseMedia();
    BOOL MediaControl(ST_STREAM_MEDIA_STATE* state, DWORD code);
    // The window and device a watched stream plays on; the device also plays the member's
    // own shared file to him (from the next open on).
    BOOL SetPlayer(HWND window, int soundDevice);
    BOOL StopPlayer();
    BOOL ChangePlayerSize();
    // Returns once no call to the sink it replaces is in progress (so not from inside
    // WriteMedia): the old sink may be freed then.
    BOOL SetRecordSink(BOOL enable, IRecordMediaSink* sink);
    int SetVideoParam(DWORD bitrate, DWORD quality);

    BOOL ForwardRecord(DWORD flag, const void* data, DWORD length) override;
    void SendHeaderAgain() override;

    CQVAVCptWith* Receiver() { return m_receiver.get(); }
    CQVStreamMaker* Maker() { return m_maker.get(); }
    CNetManager* Net() { return m_net.get(); }

private:
    CQVStreamMgr() = default;
    static void OnSendPacket(BYTE kind, const BYTE* piece, DWORD length, BOOL first, BOOL last, void* owner);

    std::unique_ptr<CNetManager> m_net;
    std::unique_ptr<CQVStreamMaker> m_maker;
    std::unique_ptr<CQVAVCptWith> m_receiver;
    std::atomic<BYTE> m_version{0};
    IStreamNotify* m_notify = nullptr;
    // The record sink is called without a lock held; a change waits for the calls that
    // began before it, counted by the parity of the change they started after.
    std::mutex m_sinkChange;  // one change at a time
    std::mutex m_sinkLock;    // guards the members below
    std::condition_variable m_sinkIdle;
    IRecordMediaSink* m_sink = nullptr;
    bool m_sinkEnabled = false;
    unsigned m_sinkChanges = 0;
    int m_sinkCalls[2] = {0, 0};
    bool m_transportHeld = false;  // this handle's hold on the transport (qtcpc_Startup)
};
