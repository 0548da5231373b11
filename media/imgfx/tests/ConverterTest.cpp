// The converter: same layouts are copied, other pairs go through libswscale with the
// picture kept upright between bottom-up RGB and top-down YUV.

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "media/imgfx/ImgConverter.h"
#include "media/imgfx/ImgFx.h"

namespace {

// A bottom-up RGB 24 frame whose top half is red and bottom half blue.
std::vector<BYTE> RedOverBlue(int w, int h)
{
    const int stride = static_cast<int>(DibStride(w, 24));
    std::vector<BYTE> f(static_cast<size_t>(stride) * h, 0);
    for (int memRow = 0; memRow < h; ++memRow) {
        const bool top = memRow >= h / 2;  // the last memory rows are the top of the picture
        for (int x = 0; x < w; ++x) {
            BYTE* p = &f[static_cast<size_t>(memRow) * stride + x * 3];
            p[0] = top ? 0 : 255;  // blue
            p[2] = top ? 255 : 0;  // red
        }
    }
    return f;
}

TEST(ImgFxConverter, SameLayoutCopiesTheSource)
{
    const BITMAPINFOHEADER a = MakeFormat(8, 4, kFourCC_YUY2, 16);
    std::vector<BYTE> src(a.biSizeImage);
    for (size_t i = 0; i < src.size(); ++i)
        src[i] = static_cast<BYTE>(i * 7);
    std::vector<BYTE> dst(src.size(), 0);
    CImgConverter* conv = ImgFx_CreateConverter();
    ASSERT_EQ(ImgFx_InitConverter(conv, &a, &a, 0), 1);
    ASSERT_EQ(ImgFx_Convert(conv, src.data(), static_cast<int>(src.size()), dst.data()), 1);
    EXPECT_EQ(dst, src);
    ImgFx_Free(&conv);
}

struct Target {
    const char* name;
    DWORD compression;
    int bits;
};

TEST(ImgFxConverter, KeepsThePictureUprightBetweenLayouts)
{
    const int w = 32, h = 16;
    const BITMAPINFOHEADER rgb = MakeFormat(w, h, BI_RGB, 24);
    const std::vector<BYTE> src = RedOverBlue(w, h);
    const Target targets[] = {
        {"YUY2", kFourCC_YUY2, 16}, {"UYVY", kFourCC_UYVY, 16}, {"I420", kFourCC_I420, 12},
        {"YV12", kFourCC_YV12, 12}, {"RGB 32", BI_RGB, 32},     {"RGB 565", BI_BITFIELDS, 16},
    };
    for (const Target& t : targets) {
        SCOPED_TRACE(t.name);
        const BITMAPINFOHEADER mid = MakeFormat(w, h, t.compression, t.bits);
        std::vector<BYTE> there(mid.biSizeImage + 64, 0), back(src.size(), 0);
        CImgConverter to, from;
        ASSERT_TRUE(to.Init(rgb, mid));
        ASSERT_TRUE(from.Init(mid, rgb));
        ASSERT_TRUE(to.Convert(src.data(), static_cast<int>(src.size()), there.data()));
        ASSERT_TRUE(from.Convert(there.data(), static_cast<int>(there.size()), back.data()));
        // Away from the red/blue border the colours come back within rounding.
        for (int memRow : {1, h - 2}) {
            for (int x = 2; x < w - 2; ++x) {
                const size_t at = static_cast<size_t>(memRow) * DibStride(w, 24) + x * 3;
                for (int c = 0; c < 3; ++c)
                    ASSERT_NEAR(back[at + c], src[at + c], 12) << memRow << "," << x;
            }
        }
        if (t.compression == kFourCC_I420) {
            // The top-left of the picture is red: luma of pure red is about 81.
            EXPECT_NEAR(there[0], 81, 6);
        }
    }
}

TEST(ImgFxConverter, ShortSourceOrUnknownFormatConvertsNothing)
{
    const BITMAPINFOHEADER rgb = MakeFormat(16, 16, BI_RGB, 24);
    const BITMAPINFOHEADER yuy2 = MakeFormat(16, 16, kFourCC_YUY2, 16);
    const BITMAPINFOHEADER odd = MakeFormat(16, 16, MakeFourCC('A', 'B', 'C', 'D'), 16);
    std::vector<BYTE> src(rgb.biSizeImage, 9), dst(yuy2.biSizeImage, 0);
    CImgConverter conv;
    ASSERT_TRUE(conv.Init(rgb, yuy2));
    EXPECT_FALSE(conv.Convert(src.data(), static_cast<int>(src.size()) - 1, dst.data()));
    EXPECT_EQ(dst, std::vector<BYTE>(dst.size(), 0));
    EXPECT_FALSE(conv.Init(rgb, odd));
    EXPECT_FALSE(conv.Convert(src.data(), static_cast<int>(src.size()), dst.data()));
}

}  // namespace
