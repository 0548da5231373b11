/*
 * Puts every recording write through one mutex onto a writer that is reached through a table of
 * function pointers. The library's functions form the default table, and a second constructor
 * takes another table. Open ends any open file first. Each Write* call maps to one stream type and
 * goes through WriteRecord, which adds up payload bytes and reports the size limit once, outside
 * the lock. While no file is open, every write, header and stream call is dropped.
 */
#include "client/panels/ConfRecorder.h"

#include <utility>

#include "outside/recfile/RecFormat.h"

namespace {

const RecWriterCalls kWriterLibrary = {QRecWriter_Open, QRecWriter_WriteHeader, QRecWriter_AddStream, QRecWriter_Write,
                                       QRecWriter_Close};

}  // namespace

CConfRecorder::CConfRecorder(std::function<void()> onSizeLimit) : CConfRecorder(std::move(onSizeLimit), kWriterLibrary)
{}

CConfRecorder::CConfRecorder(std::function<void()> onSizeLimit, const RecWriterCalls& calls)
    : m_calls(calls), m_onSizeLimit(std::move(onSizeLimit))
{}

BOOL CConfRecorder::Open(const char* pszPath)
{
    // Close runs first so that a reopen ends the old file. The open itself runs outside the lock,
    // and producers meanwhile see handle 0 and drop their records.
    Close();
    const QRecWriterHandle handle = m_calls.open(pszPath);
    std::lock_guard<std::mutex> lock(m_lock);
    m_handle = handle;
    return m_handle != 0;
}

void CConfRecorder::Close()
{
    // Under the lock, so a producer's write that has begun ends before the file does.
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_handle == 0)
        return;
    m_calls.close(m_handle);
    m_handle = 0;
}

void CConfRecorder::WriteHeader(const void* header)
{
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_handle != 0)
        m_calls.writeHeader(m_handle, header);
}

int CConfRecorder::AddStream(const void* stream)
{
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_handle == 0)
        return 0;
    return m_calls.addStream(m_handle, stream);
}

void CConfRecorder::WriteCommand(int flag, const void* data, int length)
{
    // Negative lengths are dropped instead of being cast to huge unsigned counts. WORD and DWORD
    // lengths need no such check.
    if (length >= 0)
        WriteRecord(REC_STREAM_COMMAND, static_cast<DWORD>(flag), data, static_cast<std::uint32_t>(length));
}

void CConfRecorder::WriteChat(DWORD dwPart, const void* pData, WORD wLen)
{
    WriteRecord(REC_STREAM_CHAT, dwPart, pData, wLen);
}

void CConfRecorder::WriteVideo(BOOL bFlag, const BYTE* pPacket, int nLength)
{
    if (nLength >= 0)
        WriteRecord(REC_STREAM_VIDEO, static_cast<DWORD>(bFlag), pPacket, static_cast<std::uint32_t>(nLength));
}

void CConfRecorder::WriteAudio(BOOL bFlag, const BYTE* pPacket, int nLength)
{
    if (nLength >= 0)
        WriteRecord(REC_STREAM_AUDIO, static_cast<DWORD>(bFlag), pPacket, static_cast<std::uint32_t>(nLength));
}

void CConfRecorder::WriteScreen(DWORD dwFlag, const void* pData, WORD wLen)
{
    WriteRecord(REC_STREAM_DATA, dwFlag, pData, wLen);
}

void CConfRecorder::WriteMedia(DWORD dwHeader, const void* pData, DWORD dwLen)
{
    WriteRecord(REC_STREAM_MEDIA, dwHeader, pData, dwLen);
}

std::uint32_t CConfRecorder::BytesWritten() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_total;
}

void CConfRecorder::WriteRecord(std::uint16_t type, DWORD flag, const void* data, std::uint32_t length)
{
    bool reachedLimit = false;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (m_handle == 0)
            return;
        // m_total and m_bLimitReported are never reset by Close or Open, so the callback fires
        // once per object. For example, a total 10 bytes under kSizeLimit plus a 100-byte record
        // passes the limit and sets the flag.
        m_total += length;
        if (m_total > kSizeLimit && !m_bLimitReported) {
            m_bLimitReported = true;
            reachedLimit = true;
        }
        // The record that crosses the limit is still written.
        m_calls.write(m_handle, type, flag, data, length);
    }
    // The callback runs after the lock is released, so it can call BytesWritten or Close without
    // deadlocking the non-recursive mutex.
    if (reachedLimit && m_onSizeLimit)
        m_onSizeLimit();
}
