#pragma once
// The sender: plays the shared file locally (CVTMediaPlay), re-encodes its sound and
// pictures (WMA, WMV), puts each encoded frame behind its head into a pooled buffer and
// queues it; the send thread cuts each frame into pieces of at most SendPackSize and
// hands them to the send callback of the open block and to the record copy. Pictures are
// thinned out to CapFrameNum and further while the queue grows. Nothing is encoded while
// the connection manager does not allow sending; the header always goes.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "streaming/DmoAudioEncoder.h"
#include "streaming/DmoVideoEncoder.h"
#include "streaming/FrameRateCtrl.h"
#include "streaming/NSSBufferAllocator.h"
#include "streaming/QVStream.h"
#include "streaming/StreamFormats.h"
#include "streaming/StreamResult.h"
#include "streaming/VTMediaPlay.h"

class CNetManager;
class IStreamOwner;

class CQVStreamMaker {
public:
    // owner: where record copies go (may be null).
    explicit CQVStreamMaker(IStreamOwner* owner);
    ~CQVStreamMaker();
    CQVStreamMaker(const CQVStreamMaker&) = delete;
    CQVStreamMaker& operator=(const CQVStreamMaker&) = delete;

    void SetNetManager(CNetManager* net) { m_net.store(net); }
    // The playback device the sharer hears a file opened from now on (-1: none).
    void SetLocalSoundDevice(int device) { m_localSound = device; }
    HRESULT Open(const ST_STREAM_OPEN_PARAM* param);
    HRESULT Close();
    HRESULT WriteStreamSample(BYTE kind, std::int64_t time, const BYTE* data, DWORD length);
    BOOL SendHeader();
    HRESULT SetVideoParam(DWORD bitrate, DWORD quality);
    BOOL MediaControl(ST_STREAM_MEDIA_STATE* state, DWORD code);
    BYTE HeaderVersion() const { return m_version; }

private:
    HRESULT OpenFile();
    HRESULT ReadMediaInfo();
    HRESULT OpenEncoders();
    void FetchFormats();
    void ThreadProc();
    void InternalSendMediaData();
    void ForwardRecord(const BYTE* piece, DWORD length);
    void Queue(CNSSBuffer* buffer);
    void StopThread();
    static void OnAudio(std::int64_t start, std::int64_t duration, void* context, const BYTE* data, DWORD length);
    static void OnVideo(std::int64_t start, std::int64_t duration, void* context, const BYTE* data, DWORD length);

    IStreamOwner* const m_owner;
    std::atomic<int> m_localSound{0};
    std::atomic<CNetManager*> m_net{nullptr};  // set by the owner while the play thread sends
    ST_STREAM_OPEN_PARAM m_param;
    std::atomic<bool> m_stop{true};
    std::thread m_thread;

    std::mutex m_sendLock;  // guards m_queue and m_pending
    std::condition_variable m_queued;
    std::deque<CNSSBuffer*> m_queue;

    ST_PLAY_PARAM m_play;
    bool m_filePlaying = false;
    std::unique_ptr<CVTMediaPlay> m_player;
    CDmoAudioEncoder m_audioEncoder;  // the audio thread's
    std::mutex m_videoLock;           // serialises the video encoder with its reopening
    CDmoVideoEncoder m_videoEncoder;
    qvstream::FormatBlock m_audioFormat;
    qvstream::FormatBlock m_videoFormat;
    bool m_hasAudioFormat = false;
    bool m_hasVideoFormat = false;
    std::mutex m_headerLock;  // guards m_header and m_param's whole-block writes against a header send
    std::vector<BYTE> m_header;
    std::atomic<BYTE> m_version{0};
    BYTE m_sequence = 0;
    BYTE m_keyCount = 0;
    BYTE m_sinceKey = 0;
    bool m_keyDue = false;  // under m_videoLock: the last picture was lost, the next is a key frame
    BYTE m_audioCount = 0;
    CFrameRateCtrl m_rateCtrl;
    std::atomic<bool> m_reconfigure{false};
    std::mutex m_recordLock;  // the header-copy tick, shared by the send thread and header sends
    std::uint32_t m_lastHeaderCopy = 0;
    bool m_headerCopyDue = true;
};
