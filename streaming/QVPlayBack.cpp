/*
 * Drives a receiver from recorded records: HanldePlayData takes header records (flag 1) and data
 * records (flag 0) on the caller's thread. A new header is stored and handed to a worker thread
 * that opens the receiver on it, while data records wait until no header is pending or opening.
 * m_lock guards the stop, pending and opening flags and the kept header, and m_wake signals both
 * ways. StopPlayBack ends the worker before it closes and frees the receiver.
 */
#include "streaming/QVPlayBack.h"

#include <cstring>
#include <new>

#include "common/TraceLog.h"
#include "streaming/QVAVCptWith.h"
#include "streaming/StreamFormats.h"

CQVPlayBack::CQVPlayBack() = default;

CQVPlayBack::~CQVPlayBack()
{
    StopPlayBack();
}

BOOL CQVPlayBack::StartPlayBack(HWND window, int soundDevice)
{
    if (!m_receiver) {
        // A failed allocation, or a receiver that already exists, ends in the trace below and
        // FALSE.
        m_receiver.reset(new (std::nothrow) CQVAVCptWith);
        if (m_receiver) {
            m_receiver->SetPlayer(window, soundDevice);
            {
                std::lock_guard<std::mutex> lock(m_lock);
                m_stop = false;
            }
            if (!m_thread.joinable())
                m_thread = std::thread([this] { ThreadProc(); });
            return TRUE;
        }
    }
    WriteTraceLevel(TRACE_LEVEL_INFO, "CQVPlayBack::StartPlayBack(HWND=%p, nAudioDevice=%d) \n", window, soundDevice);
    return FALSE;
}

BOOL CQVPlayBack::HanldePlayData(WORD flag, const void* data, WORD length)
{
    // Records shorter than 10 bytes are refused whatever their flag.
    if (!m_receiver || data == nullptr || length < 10)
        return FALSE;
    const BYTE* p = static_cast<const BYTE*>(data);
    if (flag == 1) {
        {
            // Another member's stream may carry the same version: a header is new when
            // any of its bytes differ from the last one taken, not only its version.
            std::lock_guard<std::mutex> lock(m_lock);
            // An oversized header is skipped yet still answered with TRUE.
            if (length > qvstream::kMaxKeptHeader ||
                (length == m_header.size() && std::memcmp(p, m_header.data(), length) == 0))
                return TRUE;
            // The version is the first byte's top six bits: 0x1C gives 7.
            m_version = static_cast<BYTE>(p[0] >> 2);
            m_header.assign(p, p + length);
            m_newHeader = true;
        }
        m_wake.notify_all();
    } else if (flag == 0) {
        {
            // A stream's first frames come right behind its header: fed before the receiver
            // opened on it, its first key frame would be lost.
            std::unique_lock<std::mutex> lock(m_lock);
            // m_stop also releases this wait, so a stop cannot leave the feeder blocked.
            m_wake.wait(lock, [&] { return m_stop || (!m_newHeader && !m_opening); });
        }
        m_receiver->OnData(p, length);
    } else {
        WriteTraceLevel(TRACE_LEVEL_INFO, "CQVPlayBack::HanldePlayData Unkonw Data len=%d \n", length);
    }
    return TRUE;
}

void CQVPlayBack::ThreadProc()
{
    for (;;) {
        std::vector<BYTE> header;
        {
            std::unique_lock<std::mutex> lock(m_lock);
            m_wake.wait(lock, [&] { return m_stop || m_newHeader; });
            if (m_stop) {
                WriteTraceLevel(TRACE_LEVEL_DETAIL, "CQVPlayBack::ThreadProc() wait for evstop\n");
                return;
            }
            m_newHeader = false;
            m_opening = true;
            // The header is copied so Open runs without m_lock; a newer header may replace
            // m_header meanwhile, and only the latest is opened next.
            header = m_header;
        }
        // A failed Open is only traced; m_opening is cleared either way, so data records are let
        // through.
        if (m_receiver->Open(header.data(), header.size()) < 0)
            WriteTraceLevel(TRACE_LEVEL_INFO, "CQVPlayBack::ThreadProc() Open failed \n");
        {
            std::lock_guard<std::mutex> lock(m_lock);
            m_opening = false;
        }
        m_wake.notify_all();
    }
}

BOOL CQVPlayBack::StopPlayBack()
{
    if (!m_receiver)
        return FALSE;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_stop = true;
    }
    m_wake.notify_all();
    // Joining before Close means no Open can run alongside Close or the receiver's release.
    if (m_thread.joinable())
        m_thread.join();
    m_receiver->Close();
    m_receiver.reset();
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_version = 255;
        m_header.clear();
        m_newHeader = false;
    }
    WriteTraceLevel(TRACE_LEVEL_DETAIL, "CQVPlayBack::StopPlayBack()\n");
    return TRUE;
}

BOOL CQVPlayBack::AdjustPlayArea()
{
    if (!m_receiver)
        return FALSE;
    WriteTraceLevel(TRACE_LEVEL_DETAIL, "CQVPlayBack::AdjustPlayArea()\n");
    return m_receiver->ChangePlayerSize();
}
