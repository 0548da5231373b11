#pragma once
// Replays the media-stream records of a conference recording: headers (flag 1) and
// pieces (flag 0) as the record sink wrote them. A header that differs from the last one
// taken reopens the receiver on the playback's own thread (two members' streams may carry
// the same version); the repeated header copies of one stream are passed over, and the
// pieces behind a new header wait until the receiver is open on it. Records come from the
// recording player's reading thread.

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/WinTypes.h"
#include "streaming/QVStream.h"

class CQVAVCptWith;

class CQVPlayBack {
public:
    CQVPlayBack();
    ~CQVPlayBack();
    CQVPlayBack(const CQVPlayBack&) = delete;
    CQVPlayBack& operator=(const CQVPlayBack&) = delete;

    BOOL StartPlayBack(HWND window, int soundDevice);
    BOOL StopPlayBack();
    BOOL HanldePlayData(WORD flag, const void* data, WORD length);
    BOOL AdjustPlayArea();
    CQVAVCptWith* Receiver() { return m_receiver.get(); }

private:
    void ThreadProc();

    std::thread m_thread;
    std::unique_ptr<CQVAVCptWith> m_receiver;
    std::mutex m_lock;  // guards the header, its flags and m_stop
    std::condition_variable m_wake;
    BYTE m_version = 255;        // of the last header taken
    std::vector<BYTE> m_header;  // the last header taken
    bool m_newHeader = false;
    bool m_opening = false;  // the receiver is being opened on the header taken
    bool m_stop = false;
};
