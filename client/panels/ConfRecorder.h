#pragma once
// One conference recording file. Every producer (the media controls' capture and receive
// threads, the screen recorder, the media share, the main window's layout records and the
// chat) writes through this object; one lock puts the records into the file one at a
// time, and the byte count tells the main window once when the file has grown too big.

#include <cstdint>
#include <functional>
#include <mutex>

#include "client/panels/IConfRecorder.h"
#include "common/IRecordMediaSink.h"
#include "media/control/IRecordAVSink.h"
#include "outside/recfile/QRecWriter.h"
#include "outside/screen/IRecordScreenSink.h"

// The writer's operations; tests hand in their own.
struct RecWriterCalls {
    QRecWriterHandle (*open)(const char* path);
    int (*writeHeader)(QRecWriterHandle handle, const void* header);
    int (*addStream)(QRecWriterHandle handle, const void* stream);
    int (*write)(QRecWriterHandle handle, std::uint32_t type, std::uint32_t flag, const void* data,
                 std::uint32_t length);
    void (*close)(QRecWriterHandle handle);
};

class CConfRecorder final : public IRecordAVSink,
                            public IRecordScreenSink,
                            public IRecordMediaSink,
                            public IConfRecorder {
public:
    // Past this many bytes the main window starts a new file.
    static constexpr std::uint32_t kSizeLimit = 0x5FA00000;

    // onSizeLimit is called once, on whichever thread made the write that passed the
    // limit, with no lock held; it must only post.
    explicit CConfRecorder(std::function<void()> onSizeLimit);
    CConfRecorder(std::function<void()> onSizeLimit, const RecWriterCalls& calls);
    ~CConfRecorder() override = default;

    CConfRecorder(const CConfRecorder&) = delete;
    CConfRecorder& operator=(const CConfRecorder&) = delete;

    BOOL Open(const char* pszPath);
    void Close();
    void WriteHeader(const void* header);
    int AddStream(const void* stream);
    void WriteCommand(int flag, const void* data, int length) override;
    void WriteChat(DWORD dwPart, const void* pData, WORD wLen);

    void WriteVideo(BOOL bFlag, const BYTE* pPacket, int nLength) override;
    void WriteAudio(BOOL bFlag, const BYTE* pPacket, int nLength) override;
    void WriteScreen(DWORD dwFlag, const void* pData, WORD wLen) override;
    void WriteMedia(DWORD dwHeader, const void* pData, DWORD dwLen) override;

    std::uint32_t BytesWritten() const;

private:
    void WriteRecord(std::uint16_t type, DWORD flag, const void* data, std::uint32_t length);

    const RecWriterCalls m_calls;
    const std::function<void()> m_onSizeLimit;
    mutable std::mutex m_lock;
    QRecWriterHandle m_handle = 0;  // guarded by m_lock
    std::uint32_t m_total = 0;      // guarded by m_lock
    bool m_bLimitReported = false;  // guarded by m_lock
};
