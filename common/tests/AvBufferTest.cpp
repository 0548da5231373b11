// libswscale's writes at every width from 1 to 72: into a CAvBuffer layout followed by
// guard bytes, the guard holds and the picture equals the one converted into FFmpeg's own
// frame; into a destination of exactly width x height x bytes per pixel (the sizing the
// converters' callers used), the guard is overwritten at the widths that crashed them.

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <iostream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

extern "C" {
#include <libavutil/cpu.h>
#include <libavutil/frame.h>
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include "common/AvBuffer.h"

namespace {

constexpr std::size_t kGuard = 512;
constexpr std::uint8_t kGuardByte = 0xA5;
constexpr int kWidest = 72;
constexpr int kHeights[] = {9, 10};

// What the project converts into: RGB24 for libjpeg, BGRA for a window, I420 for encoders.
constexpr AVPixelFormat kDestinations[] = {AV_PIX_FMT_RGB24, AV_PIX_FMT_BGRA, AV_PIX_FMT_YUV420P};
// The layouts the callers ask for: aligned rows, and rows packed for a reader such as libjpeg.
constexpr int kAligns[] = {CAvBuffer::kAlign, 1};

struct FrameFree {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
using Frame = std::unique_ptr<AVFrame, FrameFree>;

struct SwsFree {
    void operator()(SwsContext* c) const { sws_freeContext(c); }
};

// A picture in FFmpeg's own allocation; with a pattern, so every converter does real work.
Frame MakeFrame(AVPixelFormat format, int w, int h, bool pattern)
{
    Frame f(av_frame_alloc());
    f->format = format;
    f->width = w;
    f->height = h;
    if (av_frame_get_buffer(f.get(), 0) < 0)
        return nullptr;
    if (pattern) {
        size_t sizes[4] = {};
        const ptrdiff_t strides[4] = {f->linesize[0], f->linesize[1], f->linesize[2], f->linesize[3]};
        av_image_fill_plane_sizes(sizes, format, h, strides);
        for (int p = 0; p < 4 && f->data[p]; ++p) {
            for (std::size_t i = 0; i < sizes[p]; ++i)
                f->data[p][i] = static_cast<std::uint8_t>(i * 7 + i / static_cast<std::size_t>(f->linesize[p]) * 13 +
                                                          static_cast<std::size_t>(p) * 50);
        }
    }
    return f;
}

// The visible bytes of every plane, row by row.
std::vector<std::uint8_t> PictureBytes(AVPixelFormat format, int w, int h, const std::uint8_t* const planes[4],
                                       const int strides[4])
{
    const int size = av_image_get_buffer_size(format, w, h, 1);
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    av_image_copy_to_buffer(bytes.data(), size, planes, strides, format, w, h, 1);
    return bytes;
}

bool GuardHolds(const std::vector<std::uint8_t>& memory, std::size_t from)
{
    for (std::size_t i = from; i < memory.size(); ++i) {
        if (memory[i] != kGuardByte)
            return false;
    }
    return true;
}

// Converts into memory the size `bytes` says, followed by the guard; false when the
// guard was written.
bool ConvertGuarded(SwsContext* sws, const AVFrame& src, std::size_t bytes,
                    const std::function<void(std::uint8_t*, std::uint8_t* [4], int[4])>& lay,
                    std::vector<std::uint8_t>* picture, AVPixelFormat to)
{
    std::vector<std::uint8_t> memory(bytes + kGuard, kGuardByte);
    std::uint8_t* planes[4] = {};
    int strides[4] = {};
    lay(memory.data(), planes, strides);
    sws_scale(sws, src.data, src.linesize, 0, src.height, planes, strides);
    *picture = PictureBytes(to, src.width, src.height, planes, strides);
    return GuardHolds(memory, bytes);
}

std::string Name(AVPixelFormat format)
{
    return av_get_pix_fmt_name(format);
}

class AvBufferGuard : public ::testing::TestWithParam<AVPixelFormat> {};

TEST_P(AvBufferGuard, LibswscaleWritesStayInsideTheBufferAtEveryWidth)
{
    const AVPixelFormat from = GetParam();
    std::vector<std::string> faults;
    std::set<std::pair<AVPixelFormat, int>> exactOverrun;  // destination, width
    for (const AVPixelFormat to : kDestinations) {
        for (int w = 1; w <= kWidest; ++w) {
            for (const int h : kHeights) {
                std::ostringstream where;
                where << Name(from) << " -> " << Name(to) << " " << w << "x" << h;
                const Frame src = MakeFrame(from, w, h, true);
                const Frame reference = MakeFrame(to, w, h, false);
                std::unique_ptr<SwsContext, SwsFree> sws(
                    sws_getContext(w, h, from, w, h, to, SWS_BILINEAR, nullptr, nullptr, nullptr));
                ASSERT_TRUE(src && reference && sws) << where.str();
                sws_scale(sws.get(), src->data, src->linesize, 0, h, reference->data, reference->linesize);
                const std::vector<std::uint8_t> expected = PictureBytes(to, w, h, reference->data, reference->linesize);
                std::vector<std::uint8_t> got;

                // Exactly the picture's bytes, rows packed.
                const int exact = av_image_get_buffer_size(to, w, h, 1);
                const bool exactHeld = ConvertGuarded(
                    sws.get(), *src, static_cast<std::size_t>(exact),
                    [&](std::uint8_t* base, std::uint8_t* planes[4], int strides[4]) {
                        av_image_fill_arrays(planes, strides, base, to, w, h, 1);
                    },
                    &got, to);
                if (!exactHeld)
                    exactOverrun.insert({to, w});

                for (const int align : kAligns) {
                    std::uint8_t* unused[4];
                    int unusedStrides[4];
                    const std::int64_t bytes = CAvBuffer::Lay(to, w, h, align, nullptr, unused, unusedStrides);
                    ASSERT_GT(bytes, 0) << where.str();
                    const bool held = ConvertGuarded(
                        sws.get(), *src, static_cast<std::size_t>(bytes),
                        [&](std::uint8_t* base, std::uint8_t* planes[4], int strides[4]) {
                            CAvBuffer::Lay(to, w, h, align, base, planes, strides);
                        },
                        &got, to);
                    if (!held)
                        faults.push_back(where.str() + " rows of " + std::to_string(align) + ": guard overwritten");
                    if (got != expected)
                        faults.push_back(where.str() + " rows of " + std::to_string(align) + ": picture differs");
                }

                // The buffer's own memory, as the callers take it.
                CAvBuffer buffer;
                ASSERT_TRUE(buffer.Picture(to, w, h)) << where.str();
                sws_scale(sws.get(), src->data, src->linesize, 0, h, buffer.Planes(), buffer.Strides());
                if (PictureBytes(to, w, h, buffer.Planes(), buffer.Strides()) != expected)
                    faults.push_back(where.str() + ": picture in the buffer's memory differs");
            }
        }
    }
    for (const std::string& fault : faults)
        ADD_FAILURE() << fault;
    std::ostringstream overrun;
    for (const auto& [to, w] : exactOverrun)
        overrun << " " << Name(to) << "@" << w;
    std::cout << Name(from) << ": exactly sized destinations overrun at" << overrun.str() << "\n";
    // The fixture sees the fault it guards against: with libswscale's x86 vector code, a
    // 4:2:0 picture 8 pixels more than a multiple of 16 wide overruns an exact RGB destination.
    const bool vectorCode = (av_get_cpu_flags() & AV_CPU_FLAG_SSSE3) != 0;
    if (vectorCode && (from == AV_PIX_FMT_YUV420P || from == AV_PIX_FMT_YUVJ420P)) {
        for (const int w : {24, 40, 56}) {
            EXPECT_TRUE(exactOverrun.count({AV_PIX_FMT_BGRA, w})) << "width " << w;
            EXPECT_TRUE(exactOverrun.count({AV_PIX_FMT_RGB24, w})) << "width " << w;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(EachSourceFormat, AvBufferGuard,
                         ::testing::Values(AV_PIX_FMT_YUV420P, AV_PIX_FMT_YUVJ420P, AV_PIX_FMT_YUV422P,
                                           AV_PIX_FMT_YUV444P, AV_PIX_FMT_NV12, AV_PIX_FMT_RGB24, AV_PIX_FMT_BGR24,
                                           AV_PIX_FMT_BGRA, AV_PIX_FMT_GRAY8),
                         [](const ::testing::TestParamInfo<AVPixelFormat>& info) { return Name(info.param); });

// Plain bytes and a picture that grows: the memory is aligned, sized as asked, and the
// strides are the ones handed back.
TEST(AvBuffer, BytesAndPicturesAreAlignedAndSizedAsAsked)
{
    CAvBuffer buffer;
    std::uint8_t* bytes = buffer.Bytes(1000);
    ASSERT_NE(bytes, nullptr);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(bytes) % CAvBuffer::kAlign, 0u);
    EXPECT_EQ(buffer.Size(), 1000u);
    std::memset(bytes, 1, 1000 + CAvBuffer::kSlack);

    ASSERT_TRUE(buffer.Picture(AV_PIX_FMT_RGB24, 40, 30, 1));
    EXPECT_EQ(buffer.Stride(), 120);
    EXPECT_EQ(buffer.Size(), 120u * 30);
    ASSERT_TRUE(buffer.Picture(AV_PIX_FMT_BGRA, 120, 90));
    EXPECT_EQ(buffer.Stride(), 512);
    EXPECT_EQ(buffer.Size(), 512u * 90);
    ASSERT_TRUE(buffer.Picture(AV_PIX_FMT_YUV420P, 200, 150));
    for (int p = 0; p < 3; ++p) {
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(buffer.Planes()[p]) % CAvBuffer::kAlign, 0u) << p;
        EXPECT_EQ(buffer.Strides()[p] % CAvBuffer::kAlign, 0) << p;
    }
    EXPECT_EQ(buffer.Strides()[0], 256);
    EXPECT_EQ(buffer.Strides()[1], 128);
    // Each plane keeps its slack: the next one begins after it.
    EXPECT_GE(buffer.Planes()[1] - buffer.Planes()[0], 256 * 150 + static_cast<std::ptrdiff_t>(CAvBuffer::kSlack));
    EXPECT_EQ(buffer.Size(), static_cast<std::size_t>(buffer.Planes()[2] - buffer.Planes()[0]) + 128u * 75);

    for (const auto& [w, h] : {std::pair{0, 10}, std::pair{10, -1}, std::pair{1 << 30, 1 << 30}})
        EXPECT_FALSE(buffer.Picture(AV_PIX_FMT_RGB24, w, h)) << w << "x" << h;
    EXPECT_FALSE(buffer.Picture(AV_PIX_FMT_NONE, 16, 16));
    EXPECT_EQ(buffer.Data(), nullptr);
    EXPECT_EQ(buffer.Size(), 0u);
}

}  // namespace
