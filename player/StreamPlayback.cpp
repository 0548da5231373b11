/*
 * Wraps a stream playback handle in IStreamPlayback. The factory returns null when no handle can
 * be made. Otherwise the returned unique_ptr owns the handle, which the wrapper's destructor
 * destroys.
 */
#include "player/IStreamPlayback.h"

#include "media/video/IVideoRenderTarget.h"
#include "streaming/QVStream.h"

namespace {

class CStreamPlayback final : public IStreamPlayback {
public:
    explicit CStreamPlayback(QVPLAYBACK_HANDLE handle) : m_handle(handle) {}
    // The handle is passed by address to be destroyed.
    ~CStreamPlayback() override { QVStream_DestroyPlayBack(&m_handle); }
    void PlayData(WORD id, const void* data, WORD length) override { QVStream_PlayData(m_handle, id, data, length); }
    void AdjustPlayArea() override { QVStream_AdjustPlayArea(m_handle); }

private:
    QVPLAYBACK_HANDLE m_handle;
};

}  // namespace

std::unique_ptr<IStreamPlayback> CreateStreamPlayback(IVideoRenderTarget* window, int device)
{
    QVPLAYBACK_HANDLE handle = QVStream_CreatePlayBack(window, device);
    // A failed create yields nullptr, never a wrapper around a null handle.
    if (handle == nullptr)
        return nullptr;
    return std::make_unique<CStreamPlayback>(handle);
}
