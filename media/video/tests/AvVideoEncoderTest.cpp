// A caller's frame of exactly its format's bytes, its last byte the last readable one
// before an unreadable page, is encoded without a read past it (libswscale read NV12 and
// YVU9 frames past their end) into the same packet as from memory with room behind:
// every frame format the encoder takes, bottom-up RGB in both row orders, several sizes.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "common/testing/PageEndMemory.h"
#include "media/imgfx/FramePlanes.h"
#include "media/imgfx/tests/FrameLayouts.h"
#include "media/video/AvVideoEncoder.h"

namespace {

struct Size {
    int w, h;
};

const Size kSizes[] = {{176, 144}, {320, 240}, {142, 98}, {402, 226}};

// One encoded key frame of the frame at `frame`; empty when it failed.
std::vector<BYTE> EncodeOne(const BITMAPINFOHEADER& bi, bool upright, const BYTE* frame, int length)
{
    AvEncodeSettings s;
    s.codec = "mpeg4";
    s.width = bi.biWidth;
    s.height = AbsHeight(bi);
    s.fixedQuant = 4;
    CAvVideoEncoder encoder;
    if (!encoder.Open(s, bi, upright))
        return {};
    const BYTE* data = nullptr;
    bool key = false;
    const int n = encoder.Encode(frame, length, true, &data, &key);
    return n > 0 ? std::vector<BYTE>(data, data + n) : std::vector<BYTE>{};
}

}  // namespace

TEST(AvVideoEncoder, AFrameEndingAtAPageIsReadOnlyInsideIt)
{
    std::mt19937 random(7);
    for (const qv::test::FrameLayout& in : qv::test::kFrameLayouts) {
        for (const Size& size : kSizes) {
            const bool rgb = in.compression == BI_RGB || in.compression == BI_BITFIELDS;
            for (const bool upright : {true, false}) {
                if (upright && !rgb)
                    continue;
                SCOPED_TRACE(testing::Message()
                             << in.name << " " << size.w << "x" << size.h << (upright ? " upright" : ""));
                BITMAPINFOHEADER bi{};
                bi.biWidth = size.w;
                bi.biHeight = size.h;
                bi.biBitCount = in.bits;
                bi.biCompression = in.compression;
                const auto bytes = static_cast<std::size_t>(FramePlanesBytes(bi));
                ASSERT_GT(bytes, 0u);
                std::vector<BYTE> roomy(bytes + 4096, 0xEE);
                std::generate_n(roomy.begin(), bytes, [&] { return static_cast<BYTE>(random()); });
                qv::test::PageEndMemory atPageEnd(bytes);
                ASSERT_NE(atPageEnd.Data(), nullptr);
                std::copy_n(roomy.begin(), bytes, atPageEnd.Data());
                const std::vector<BYTE> expected = EncodeOne(bi, upright, roomy.data(), static_cast<int>(bytes));
                ASSERT_FALSE(expected.empty());
                EXPECT_EQ(EncodeOne(bi, upright, atPageEnd.Data(), static_cast<int>(bytes)), expected);
            }
        }
    }
}
