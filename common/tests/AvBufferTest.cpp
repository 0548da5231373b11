// libswscale's writes at every width from 1 to 72: into a CAvBuffer layout followed by
// guard bytes, the guard holds and the picture equals the one converted into FFmpeg's own
// frame (no pixel left out, no plane spilling into the next); into a destination of exactly
// width x height x bytes per pixel (the sizing the converters' callers used), the guard is
// overwritten at the widths that crashed them. Sources the other way round: a packed
// picture ending at an unreadable page, top-down or bottom-up, converted in the slices
// CAvBuffer::Source gives, is read only inside and comes out as when converted whole.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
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
#include "common/testing/PageEndMemory.h"

namespace {

constexpr std::size_t kGuard = 4096;
constexpr std::uint8_t kGuardByte = 0xA5;
constexpr int kWidest = 72;
constexpr int kHeights[] = {9, 10};

// What the project converts into: RGB24 for libjpeg, BGRA for a window, I420 for encoders.
constexpr AVPixelFormat kDestinations[] = {AV_PIX_FMT_RGB24, AV_PIX_FMT_BGRA, AV_PIX_FMT_YUV420P};

struct FrameFree {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
using Frame = std::unique_ptr<AVFrame, FrameFree>;

struct SwsFree {
    void operator()(SwsContext* c) const { sws_freeContext(c); }
};

// A picture in FFmpeg's own allocation, its rows aligned as the buffer's.
Frame MakeFrame(AVPixelFormat format, int w, int h)
{
    Frame f(av_frame_alloc());
    f->format = format;
    f->width = w;
    f->height = h;
    if (av_frame_get_buffer(f.get(), CAvBuffer::kAlign) < 0)
        return nullptr;
    return f;
}

// A source with a pattern, so every converter does real work.
Frame MakeSource(AVPixelFormat format, int w, int h)
{
    Frame f = MakeFrame(format, w, h);
    if (!f)
        return nullptr;
    size_t sizes[4] = {};
    const ptrdiff_t strides[4] = {f->linesize[0], f->linesize[1], f->linesize[2], f->linesize[3]};
    av_image_fill_plane_sizes(sizes, format, h, strides);
    for (int p = 0; p < 4 && f->data[p]; ++p) {
        for (std::size_t i = 0; i < sizes[p]; ++i)
            f->data[p][i] = static_cast<std::uint8_t>(i * 7 + i / static_cast<std::size_t>(f->linesize[p]) * 13 +
                                                      static_cast<std::size_t>(p) * 50);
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

// Two pictures of one format alike, within rounding, but for the chroma of a lone last column: libswscale takes RGB pixels in pairs for it, the
// second from past the row's end, whatever that holds.
bool SamePixels(AVPixelFormat format, int w, int h, const AVFrame* a, const AVFrame* b)
{
    const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(format);
    for (int p = 0; p < av_pix_fmt_count_planes(format); ++p) {
        const bool chroma = p == 1 || p == 2;
        const int rows = chroma ? -((-h) >> desc->log2_chroma_h) : h;
        int bytes = av_image_get_linesize(format, w, p);
        if (chroma && desc->log2_chroma_w > 0 && w % 2 != 0)
            bytes = w >> desc->log2_chroma_w;
        for (int y = 0; y < rows; ++y) {
            const std::uint8_t* x = a->data[p] + y * a->linesize[p];
            const std::uint8_t* z = b->data[p] + y * b->linesize[p];
            for (int i = 0; i < bytes; ++i) {
                if (std::abs(x[i] - z[i]) > 2)
                    return false;
            }
        }
    }
    return true;
}

// `bytes` of memory starting on a vector boundary, then the guard.
class Guarded {
public:
    explicit Guarded(std::size_t bytes) : m_bytes(bytes), m_memory(bytes + kGuard + CAvBuffer::kAlign, kGuardByte)
    {
        const auto at = reinterpret_cast<std::uintptr_t>(m_memory.data());
        m_base = m_memory.data() + (CAvBuffer::kAlign - at % CAvBuffer::kAlign) % CAvBuffer::kAlign;
    }
    std::uint8_t* Base() const { return m_base; }
    bool Holds() const
    {
        for (const std::uint8_t* p = m_base + m_bytes; p < m_base + m_bytes + kGuard; ++p) {
            if (*p != kGuardByte)
                return false;
        }
        return true;
    }

private:
    std::size_t m_bytes;
    std::vector<std::uint8_t> m_memory;
    std::uint8_t* m_base = nullptr;
};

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
                const Frame src = MakeSource(from, w, h);
                const Frame reference = MakeFrame(to, w, h);
                std::unique_ptr<SwsContext, SwsFree> sws(
                    sws_getContext(w, h, from, w, h, to, SWS_BILINEAR, nullptr, nullptr, nullptr));
                ASSERT_TRUE(src && reference && sws) << where.str();
                auto convert = [&](std::uint8_t* const planes[4], const int strides[4]) {
                    sws_scale(sws.get(), src->data, src->linesize, 0, h, planes, strides);
                };
                // FFmpeg's own frame, cleared: a pixel the converter leaves out shows.
                for (int b = 0; b < AV_NUM_DATA_POINTERS && reference->buf[b]; ++b)
                    std::memset(reference->buf[b]->data, 0, reference->buf[b]->size);
                convert(reference->data, reference->linesize);
                const std::vector<std::uint8_t> expected = PictureBytes(to, w, h, reference->data, reference->linesize);

                // Exactly the picture's bytes (packed pictures only: libswscale needs each plane
                // of a planar one to start on a vector boundary, which packed planes do not).
                if (av_pix_fmt_count_planes(to) == 1) {
                    const int exact = av_image_get_buffer_size(to, w, h, 1);
                    Guarded memory(static_cast<std::size_t>(exact));
                    std::uint8_t* planes[4] = {memory.Base()};
                    const int strides[4] = {av_image_get_linesize(to, w, 0)};
                    convert(planes, strides);
                    if (!memory.Holds())
                        exactOverrun.insert({to, w});
                }

                // The buffer's layout followed by the guard.
                std::uint8_t* planes[4];
                int strides[4];
                const std::int64_t bytes = CAvBuffer::Lay(to, w, h, nullptr, planes, strides);
                ASSERT_GT(bytes, 0) << where.str();
                Guarded memory(static_cast<std::size_t>(bytes));
                CAvBuffer::Lay(to, w, h, memory.Base(), planes, strides);
                convert(planes, strides);
                if (!memory.Holds())
                    faults.push_back(where.str() + ": guard overwritten");
                if (PictureBytes(to, w, h, planes, strides) != expected)
                    faults.push_back(where.str() + ": the picture differs from FFmpeg's own frame");
                if (!std::equal(strides, strides + 4, reference->linesize))
                    faults.push_back(where.str() + ": rows unlike FFmpeg's own frame");

                // The buffer's own memory, as the callers take it, dirty from before.
                CAvBuffer buffer;
                ASSERT_TRUE(buffer.Picture(to, w, h)) << where.str();
                std::memset(buffer.Data(), 0x5A, buffer.Size());
                convert(buffer.Planes(), buffer.Strides());
                if (PictureBytes(to, w, h, buffer.Planes(), buffer.Strides()) != expected)
                    faults.push_back(where.str() + ": the picture in the buffer's own memory differs");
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

TEST_P(AvBufferGuard, SourcesEndingAtAPageAreReadOnlyInsideTheirRows)
{
    const AVPixelFormat from = GetParam();
    const bool packed = av_pix_fmt_count_planes(from) == 1;
    std::vector<std::string> faults;
    for (const AVPixelFormat to : kDestinations) {
        for (int w = 1; w <= kWidest; ++w) {
            for (const int h : kHeights) {
                const Frame src = MakeSource(from, w, h);
                const Frame whole = MakeFrame(to, w, h);
                const Frame sliced = MakeFrame(to, w, h);
                std::unique_ptr<SwsContext, SwsFree> sws(
                    sws_getContext(w, h, from, w, h, to, SWS_BILINEAR, nullptr, nullptr, nullptr));
                ASSERT_TRUE(src && whole && sliced && sws);
                // The picture packed as the callers hand theirs over (a packed one also
                // bottom-up): in memory with room behind, and with its last byte the last
                // readable one.
                const int bytes = av_image_get_buffer_size(from, w, h, 1);
                std::vector<std::uint8_t> roomy(static_cast<std::size_t>(bytes) + kGuard);
                qv::test::PageEndMemory atPageEnd(static_cast<std::size_t>(bytes));
                ASSERT_NE(atPageEnd.Data(), nullptr);
                for (const bool bottomUp : {false, true}) {
                    if (bottomUp && !packed)
                        continue;
                    std::ostringstream where;
                    where << Name(from) << " -> " << Name(to) << " " << w << "x" << h << (bottomUp ? " bottom-up" : "");
                    auto lay = [&](std::uint8_t* base, std::uint8_t* planes[4], int strides[4]) {
                        av_image_fill_arrays(planes, strides, base, from, w, h, 1);
                        if (bottomUp) {
                            planes[0] += static_cast<std::ptrdiff_t>(h - 1) * strides[0];
                            strides[0] = -strides[0];
                        }
                        av_image_copy(planes, strides, const_cast<const std::uint8_t**>(src->data), src->linesize, from,
                                      w, h);
                    };
                    std::uint8_t* planes[4];
                    int strides[4];
                    lay(roomy.data(), planes, strides);
                    sws_scale(sws.get(), planes, strides, 0, h, whole->data, whole->linesize);
                    lay(atPageEnd.Data(), planes, strides);
                    CAvBuffer end;
                    CAvBuffer::Slice slices[2];
                    const int n = end.Source(from, w, h, planes, strides, slices);
                    ASSERT_GT(n, 0) << where.str();
                    for (int i = 0; i < n; ++i)
                        sws_scale(sws.get(), slices[i].planes, slices[i].strides, slices[i].y, slices[i].rows,
                                  sliced->data, sliced->linesize);
                    // libswscale's own BGR24 to 4:2:0 converter does each slice's last rows in
                    // plain C, which computes their chroma otherwise: read inside only.
                    const bool sliceBound = from == AV_PIX_FMT_BGR24 && to == AV_PIX_FMT_YUV420P;
                    if (!sliceBound && !SamePixels(to, w, h, sliced.get(), whole.get()))
                        faults.push_back(where.str() + ": the picture differs from one converted whole");
                }
            }
        }
    }
    for (const std::string& fault : faults)
        ADD_FAILURE() << fault;
}

INSTANTIATE_TEST_SUITE_P(EachSourceFormat, AvBufferGuard,
                         ::testing::Values(AV_PIX_FMT_YUV420P, AV_PIX_FMT_YUVJ420P, AV_PIX_FMT_YUV422P,
                                           AV_PIX_FMT_YUV444P, AV_PIX_FMT_YUV410P, AV_PIX_FMT_NV12, AV_PIX_FMT_RGB24,
                                           AV_PIX_FMT_BGR24, AV_PIX_FMT_BGRA, AV_PIX_FMT_RGB565LE, AV_PIX_FMT_GRAY8),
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

    // 40 pixels of 3 bytes: padded to 64 pixels, as FFmpeg pads its own frames.
    ASSERT_TRUE(buffer.Picture(AV_PIX_FMT_RGB24, 40, 30));
    EXPECT_EQ(buffer.Stride(), 192);
    EXPECT_EQ(buffer.Size(), 192u * 30);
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
