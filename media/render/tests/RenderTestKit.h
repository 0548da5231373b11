#pragma once
// What the render tests share: a window that records what it is given (and can hold the
// render thread inside a draw until the test lets it go), encoded test-pattern frames
// with frame headers, and reading the pattern's frame number back from a drawn picture.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <vector>

#include "media/devices/TestPattern.h"
#include "media/packets/VideoFrameHeader.h"
#include "media/video/IVideoRenderTarget.h"
#include "media/video/VideoCodecFactory.h"

namespace rendertest {

constexpr int kWaitMs = 20000;

// Y of an RGB32 picture (B, G, R, x), BT.601 studio range like the encoders' input.
inline std::vector<BYTE> LumaOf(const BYTE* rgb32, int width, int height, int stride)
{
    std::vector<BYTE> y(static_cast<size_t>(width) * height);
    for (int r = 0; r < height; ++r)
        for (int c = 0; c < width; ++c) {
            const BYTE* p = rgb32 + static_cast<size_t>(r) * stride + c * 4;
            y[static_cast<size_t>(r) * width + c] =
                static_cast<BYTE>((66 * p[2] + 129 * p[1] + 25 * p[0] + 128) / 256 + 16);
        }
    return y;
}

struct Picture {
    int width = 0;
    int height = 0;
    int stride = 0;
    VIDEO_RECT dest{};
    std::vector<BYTE> rgb32;
    // The test pattern's frame number, -1 when it cannot be read.
    int Number() const
    {
        const std::vector<BYTE> y = LumaOf(rgb32.data(), width, height, stride);
        return TestPattern::ReadFrameNumber(y.data(), width, height, width);
    }
};

// What a renderer told its window: a first picture, or one second's frames and rate.
struct Post {
    int frames = -1;  // -1: a first picture
    int kbps = 0;
    bool IsFirstPicture() const { return frames < 0; }
    bool operator==(const Post&) const = default;
};
inline constexpr Post kFirstPicture{};

class FakeWindow : public IVideoRenderTarget {
public:
    LONG clientWidth = 352;
    LONG clientHeight = 288;

    void GetClientRect(LONG* width, LONG* height) override
    {
        *width = clientWidth;
        *height = clientHeight;
    }

    void PresentPicture(const BYTE* rgb32, int width, int height, int stride, LONG left, LONG top, LONG right,
                        LONG bottom) override
    {
        std::unique_lock lock(m_mutex);
        ++m_entered;
        m_cv.notify_all();
        m_cv.wait(lock, [&] { return !m_hold; });
        Picture p;
        p.width = width;
        p.height = height;
        p.stride = width * 4;
        p.dest = VIDEO_RECT{left, top, right, bottom};
        for (int y = 0; y < height; ++y) {
            const BYTE* row = PictureRow(rgb32, stride, y);
            p.rgb32.insert(p.rgb32.end(), row, row + p.stride);
        }
        m_pictures.push_back(std::move(p));
        m_cv.notify_all();
    }

    void OnFirstPicture() override
    {
        std::lock_guard lock(m_mutex);
        m_posts.push_back(kFirstPicture);
    }

    void OnReceiveRate(int frames, int kbps) override
    {
        std::lock_guard lock(m_mutex);
        m_posts.push_back({frames, kbps});
    }

    // Draws wait inside PresentPicture until Release.
    void Hold()
    {
        std::lock_guard lock(m_mutex);
        m_hold = true;
    }
    void Release()
    {
        std::lock_guard lock(m_mutex);
        m_hold = false;
        m_cv.notify_all();
    }
    bool WaitEntered(int count)
    {
        std::unique_lock lock(m_mutex);
        return m_cv.wait_for(lock, std::chrono::milliseconds(kWaitMs), [&] { return m_entered >= count; });
    }
    bool WaitPictures(size_t count)
    {
        std::unique_lock lock(m_mutex);
        return m_cv.wait_for(lock, std::chrono::milliseconds(kWaitMs), [&] { return m_pictures.size() >= count; });
    }
    std::vector<Picture> Pictures()
    {
        std::lock_guard lock(m_mutex);
        return m_pictures;
    }
    std::vector<int> Numbers()
    {
        std::vector<int> n;
        for (const Picture& p : Pictures())
            n.push_back(p.Number());
        return n;
    }
    std::vector<Post> Posts()
    {
        std::lock_guard lock(m_mutex);
        return m_posts;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_hold = false;
    int m_entered = 0;
    std::vector<Picture> m_pictures;
    std::vector<Post> m_posts;
};

// One encoder of a codec type; Encode gives the codec's bytes for the test pattern with
// that frame number (the first a key frame, the rest predicted).
class PatternEncoder {
public:
    PatternEncoder(int codecType, int width, int height) : m_width(width), m_height(height)
    {
        const BITMAPINFOHEADER in = MakeFormat(width, height, kFourCC_I420, 12);
        VIDEO_ENCODE_PARAM p;
        p.EncodeMode = VIDEO_ENCODE_VBR;
        p.nFrameRate = 15;
        p.nKeyFrameInterval = 300;
        p.nQuantQuality = 80;
        p.nQuality = 80;
        p.nBitRate = 400000;
        m_encoder = VIDEO_Encode_StartCompress(codecType, &in, &p);
        m_out.resize(static_cast<size_t>(width) * height * 3 + 4096);
    }
    ~PatternEncoder() { VIDEO_Encode_StopCompress(&m_encoder); }
    PatternEncoder(const PatternEncoder&) = delete;
    PatternEncoder& operator=(const PatternEncoder&) = delete;

    bool Ok() const { return m_encoder != nullptr; }

    std::vector<BYTE> Encode(std::uint32_t number)
    {
        std::vector<BYTE> picture(TestPattern::FrameBytes(kFourCC_I420, m_width, m_height));
        TestPatternInfo info;
        info.frameNumber = number;
        info.name = "render";
        TestPattern::Draw(kFourCC_I420, m_width, m_height, info, picture.data(), picture.size());
        VIDEO_CODE_FRAME f;
        f.pIn = picture.data();
        f.unInLen = static_cast<UINT>(picture.size());
        f.pOut = m_out.data();
        f.unOutLen = static_cast<UINT>(m_out.size());
        if (!VIDEO_Encode_Compress(m_encoder, &f))
            return {};
        return std::vector<BYTE>(m_out.begin(), m_out.begin() + f.unOutLen);
    }

private:
    int m_width;
    int m_height;
    CVideoEncoder* m_encoder = nullptr;
    std::vector<BYTE> m_out;
};

// A frame: its header (size code from the size, 7 for any other) and the codec's bytes.
inline std::vector<BYTE> MakeFrame(bool key, BYTE keySequence, BYTE index, int codecType, int width, int height,
                                   const std::vector<BYTE>& payload)
{
    VideoFrameHeader h;
    h.keyFrame = key;
    h.keySequence = keySequence;
    h.frameIndex = index;
    h.codecType = static_cast<BYTE>(codecType);
    h.width = static_cast<WORD>(width);
    h.height = static_cast<WORD>(height);
    h.sizeCode = VideoFrameHeader::CodeOfSize(h.width, h.height);
    std::vector<BYTE> frame(VideoFrameHeader::kLongSize + payload.size());
    const int n = h.Write(frame.data());
    std::copy(payload.begin(), payload.end(), frame.begin() + n);
    frame.resize(n + payload.size());
    return frame;
}

}  // namespace rendertest
