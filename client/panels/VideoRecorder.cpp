/*
 * Writes one video window's decoded pictures, together with the shared local sound, into WMV files
 * through the QVLiveRec library. Start fills the record parameters and opens the first file, or
 * waits for the first picture when the size is not yet known. OnVideoFrame writes pictures; on a
 * size change it closes the file and opens one named after the new size. Stop closes the file. All
 * recorders live in one process-wide Registry, whose lock also guards each recorder's state, and
 * the audio stream's callback is set while the list is not empty. Every Start and Stop bumps
 * m_session, which lets a file opened outside the lock be dropped when a Stop or Start overtook
 * it.
 */
#include "client/panels/VideoRecorder.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>
#include <vector>

#include "client/devices/EngineSlotCall.h"
#include "common/TraceLog.h"
#include "media/control/AudioStream.h"
#include "platform/Paths.h"

namespace {

// Encoder settings that every file is opened with.
constexpr DWORD kAudioBitRate = 16000;
constexpr WORD kFrameRate = 30;
constexpr WORD kKeyInterval = 2;
constexpr WORD kQuality = 85;
constexpr DWORD kVideoBitRate = 256000;

struct Registry {
    std::mutex lock;  // guards list, audio and every recorder's recording state
    std::vector<CVideoRecorder*> list;
    CAudioStream* audio = nullptr;
};

// The stream's class keeps its type information inside the media library.
QV_ENGINE_SLOT_CALL void SetSoundFeed(CAudioStream* stream, void* ctx, CAudioStream::CaptureDataCallback callback)
{
    stream->SetCaptureDataCallback(ctx, callback);
}

Registry& TheRegistry()
{
    static Registry registry;
    return registry;
}

}  // namespace

CVideoRecorder::~CVideoRecorder()
{
    Stop();
}

// Only the first stream given is kept until ReleaseRegistry. If recorders already record, the feed
// is attached at once; OnAudioData ignores its context and walks the list.
void CVideoRecorder::InitRegistry(CAudioStream* pAudio)
{
    Registry& r = TheRegistry();
    CAudioStream* feed = nullptr;
    {
        std::lock_guard lock(r.lock);
        if (r.audio == nullptr)
            r.audio = pAudio;
        if (!r.list.empty())
            feed = r.audio;
    }
    if (feed)
        SetSoundFeed(feed, nullptr, &CVideoRecorder::OnAudioData);
}

void CVideoRecorder::ReleaseRegistry()
{
    Registry& r = TheRegistry();
    CAudioStream* audio;
    {
        std::lock_guard lock(r.lock);
        audio = r.audio;
        r.audio = nullptr;
        // The list is emptied too, so recorders still recording get no more sound.
        r.list.clear();
    }
    // The stream goes away after this: it keeps no callback into the recorders.
    if (audio)
        SetSoundFeed(audio, nullptr, nullptr);
}

bool CVideoRecorder::MakeFilePath()
{
    char stamp[32] = {};
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d_%H%M%S", &local);
    char stem[kWmvPathChars + 32];
    // Called under the registry lock. Example: folder /rec at 640x480 gives /rec//Rec640x480_
    // followed by the local stamp, and then a free .wmv name.
    std::snprintf(stem, sizeof stem, "%s//Rec%dx%d_%s", m_folder.c_str(), m_width, m_height, stamp);
    // A file of the same size and second is not overwritten: the next free name is used.
    const std::string path = qv::FreeFileName(stem, ".wmv");
    // The path must fit szPath together with its terminating NUL.
    if (path.empty() || path.size() >= static_cast<std::size_t>(kWmvPathChars))
        return false;
    std::memcpy(m_param.szPath, path.c_str(), path.size() + 1);
    return true;
}

bool CVideoRecorder::Start(const BITMAPINFOHEADER& format, const std::string& folder)
{
    // A running recording is closed before the new one starts.
    Stop();
    Registry& r = TheRegistry();
    ST_WMV_RECORD_PARAM param{};
    param.dwAudioBitRate = kAudioBitRate;
    param.wfxAudio = WAVEFORMATEX{};  // PCM, mono, 16000 samples/s, 16 bits
    param.wFrameRate = kFrameRate;
    param.wBitCount = format.biBitCount;
    param.dwCompression = format.biCompression;
    param.wKeyInterval = kKeyInterval;
    param.wQuality = kQuality;
    param.dwVideoBitRate = kVideoBitRate;
    param.bRecordAudio = 1;
    param.bRecordVideo = 1;
    const int width = std::clamp<int>(format.biWidth, 0, 0xFFFF);
    const int height = std::clamp<int>(AbsHeight(format), 0, 0xFFFF);
    param.wWidth = static_cast<WORD>(width);
    param.wHeight = static_cast<WORD>(height);
    // A receiver that has not decoded its first picture has no size yet: the recording
    // starts all the same and its first picture makes the file, as a change of size does.
    // The decoder's pictures are 32-bit RGB.
    const bool sized = width > 0 && height > 0;
    if (!sized) {
        param.wBitCount = 32;
        param.dwCompression = BI_RGB;
    }
    qv::MakeDirs(folder, 0700);
    unsigned session;
    {
        std::lock_guard lock(r.lock);
        m_param = param;
        m_width = width;
        m_height = height;
        m_folder = folder;
        // The file is opened below without the lock; this session number decides whether it is
        // kept.
        session = ++m_session;
        if (sized && !MakeFilePath()) {
            WriteTrace("CVideoRecorder::Start path too long in %s\n", folder.c_str());
            return false;
        }
        param = m_param;
    }
    QVLIVEREC_HANDLE handle = sized ? QVLiveRec_CreateRecorder(&param) : nullptr;
    if (sized && handle == nullptr)
        return false;
    CAudioStream* feed = nullptr;
    {
        std::lock_guard lock(r.lock);
        // If a Stop or another Start changed m_session in between, the handle is left for the
        // destroy below.
        if (session == m_session) {
            m_handle = handle;
            m_recording = true;
            handle = nullptr;
            r.list.push_back(this);
            // The first recorder in the list connects the sound feed.
            if (r.list.size() == 1)
                feed = r.audio;
        }
    }
    QVLiveRec_DestroyRecorder(&handle);
    if (feed)
        SetSoundFeed(feed, this, &CVideoRecorder::OnAudioData);
    return m_recording;
}

void CVideoRecorder::Stop()
{
    Registry& r = TheRegistry();
    QVLIVEREC_HANDLE handle;
    CAudioStream* feed = nullptr;
    {
        std::lock_guard lock(r.lock);
        handle = m_handle;
        m_handle = nullptr;
        // The last recorder to leave the list disconnects the sound feed; the session bump voids
        // any file still being opened for this recorder.
        const bool wasListed = std::erase(r.list, this) != 0;
        m_recording = false;
        ++m_session;
        if (wasListed && r.list.empty())
            feed = r.audio;
    }
    // The sound thread no longer sees the handle: the file is finished without the lock.
    QVLiveRec_DestroyRecorder(&handle);
    if (feed)
        SetSoundFeed(feed, nullptr, nullptr);
}

void CVideoRecorder::OnVideoFrame(void*, int width, int height, const BYTE* picture, int size)
{
    Registry& r = TheRegistry();
    if (picture == nullptr || size <= 0)
        return;
    QVLIVEREC_HANDLE old = nullptr;
    ST_WMV_RECORD_PARAM param;
    unsigned session;
    {
        std::lock_guard lock(r.lock);
        if (!m_recording)
            return;
        // At the same size the picture goes to the open file, or is dropped when no name could be
        // made for this size.
        if (width == m_width && height == m_height) {
            if (m_handle)
                QVLiveRec_WriteSample(m_handle, WMV_SAMPLE_VIDEO, picture, static_cast<DWORD>(size));
            return;
        }
        // A new picture size: this file ends and one named after the new size begins.
        old = m_handle;
        m_handle = nullptr;
        m_width = width;
        m_height = height;
        m_param.wWidth = static_cast<WORD>(std::clamp(width, 0, 0xFFFF));
        m_param.wHeight = static_cast<WORD>(std::clamp(height, 0, 0xFFFF));
        session = m_session;
        // Without a name the copy's path is cleared, so no file is opened and pictures of this
        // size are dropped.
        const bool named = MakeFilePath();
        param = m_param;
        if (!named)
            param.szPath[0] = '\0';
    }
    QVLiveRec_DestroyRecorder(&old);
    QVLIVEREC_HANDLE fresh = param.szPath[0] ? QVLiveRec_CreateRecorder(&param) : nullptr;
    {
        std::lock_guard lock(r.lock);
        if (m_recording && session == m_session) {
            m_handle = fresh;
            fresh = nullptr;
            if (m_handle)
                QVLiveRec_WriteSample(m_handle, WMV_SAMPLE_VIDEO, picture, static_cast<DWORD>(size));
        }
    }
    // Stopped meanwhile: the new file is not kept open.
    QVLiveRec_DestroyRecorder(&fresh);
}

int CVideoRecorder::OnAudioData(void*, const void* data, int length)
{
    if (data == nullptr || length <= 0)
        return 0;
    Registry& r = TheRegistry();
    std::lock_guard lock(r.lock);
    // Recorders still waiting for their first picture have no handle and skip the block.
    for (CVideoRecorder* recorder : r.list)
        if (recorder->m_handle)
            QVLiveRec_WriteSample(recorder->m_handle, WMV_SAMPLE_AUDIO, data, static_cast<DWORD>(length));
    return 0;
}

std::string CVideoRecorder::FilePath() const
{
    std::lock_guard lock(TheRegistry().lock);
    // Empty while no file is open, including a recording that is still waiting for its first
    // picture.
    return m_handle ? std::string(m_param.szPath) : std::string();
}
