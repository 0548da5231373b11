// Fuzz target for the render-decode queue as the receiver feeds it with frames from peers.
// Byte 0: bit 0 drawing off, bit 1 post-processing on, bit 2 a text overlay. Then
// frames, each a u16 little-endian length and that many bytes (a length past the end
// takes what is left), written one after the other; each is finished by the render
// thread before the next is written, so a run is repeatable.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "media/render/VideoRenderDec.h"
#include "media/video/IVideoRenderTarget.h"
#include "media/video/fuzz/FrameRecords.h"

extern "C" {
#include <libavutil/log.h>
}

namespace {

class NullWindow : public IVideoRenderTarget {
public:
    void GetClientRect(LONG* width, LONG* height) override
    {
        *width = 320;
        *height = 240;
    }
    void PresentPicture(const BYTE* rgb32, int width, int height, int stride, LONG, LONG, LONG, LONG) override
    {
        // Touch the first and last byte so the sanitizer checks the whole picture's extent.
        if (width > 0 && height > 0)
            m_sum += rgb32[0] + PictureRow(rgb32, stride, height - 1)[static_cast<size_t>(width) * 4 - 1];
    }
    void OnFirstPicture() override {}
    void OnReceiveRate(int, int) override {}

private:
    unsigned m_sum = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > 1 << 20)
        return 0;
    av_log_set_level(AV_LOG_QUIET);
    NullWindow window;
    CVideoRenderDec render;
    render.SetNotify(&window);
    render.EnableDraw((data[0] & 1) ? FALSE : TRUE);
    render.EnablePostProc((data[0] & 2) ? TRUE : FALSE);
    if (data[0] & 4)
        render.SetText("fuzz");
    render.StartRender(&window);
    std::uint64_t written = 0;
    fuzzframes::ForEachFrame(data, size, [&](const std::vector<BYTE>& frame) {
        if (render.Write(frame.empty() ? nullptr : frame.data(), static_cast<int>(frame.size())))
            render.WaitFramesDone(++written, 60000);
        return true;
    });
    render.StopRender();
    return 0;
}
