// The image-filter library's flat functions over its objects, and the two plain
// routines: line averaging and the block copy.

#include "media/imgfx/ImgFx.h"

#include <cstdint>
#include <cstring>
#include <new>

#include "media/imgfx/ImgConverter.h"
#include "media/imgfx/LogoOverlay.h"
#include "media/imgfx/PostProcessor.h"
#include "media/imgfx/TextOverlay.h"

namespace {

// row = the floor of each byte's mean of above and below, eight bytes at a time:
// (a & b) + ((a ^ b) >> 1) never carries from one byte into the next.
void AverageRow(BYTE* row, const BYTE* above, const BYTE* below, size_t n)
{
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        std::uint64_t a, b;
        std::memcpy(&a, above + i, 8);
        std::memcpy(&b, below + i, 8);
        const std::uint64_t mean = (a & b) + (((a ^ b) >> 1) & 0x7F7F7F7F7F7F7F7Full);
        std::memcpy(row + i, &mean, 8);
    }
    for (; i < n; ++i)
        row[i] = static_cast<BYTE>((above[i] + below[i]) / 2);
}

// Rows 1, 3, ... up to 2 * (height / 2 - 3) + 1 are averaged: this many of them, 0 under
// 6 rows.
unsigned SmoothedPairs(unsigned height, int bitsPerPixel)
{
    return height < 6 || bitsPerPixel < 8 ? 0 : height / 2 - 2;
}

}  // namespace

void ImgFx_SmoothVertical(BYTE* frame, unsigned width, unsigned height, int bitsPerPixel)
{
    if (!frame)
        return;
    const size_t rowBytes = static_cast<size_t>(width) * (bitsPerPixel / 8);
    const unsigned pairs = SmoothedPairs(height, bitsPerPixel);
    for (unsigned k = 0; k < pairs; ++k) {
        BYTE* row = frame + static_cast<size_t>(2 * k + 1) * rowBytes;
        AverageRow(row, row - rowBytes, row + rowBytes, rowBytes);
    }
}

void ImgFx_CopySmoothVertical(BYTE* dst, const BYTE* src, size_t length, unsigned width, unsigned height,
                              int bitsPerPixel)
{
    if (!dst || !src)
        return;
    const size_t rowBytes = static_cast<size_t>(width) * (bitsPerPixel / 8);
    unsigned pairs = SmoothedPairs(height, bitsPerPixel);
    // A frame too short for its rows is copied as it is.
    if (static_cast<size_t>(2 * pairs + 1) * rowBytes > length)
        pairs = 0;
    // One pass: each even row is copied and the odd row below it made from the source's
    // even rows, so the averaged rows of the source are never read.
    for (unsigned k = 0; k < pairs; ++k) {
        const size_t at = static_cast<size_t>(2 * k) * rowBytes;
        std::memcpy(dst + at, src + at, rowBytes);
        AverageRow(dst + at + rowBytes, src + at, src + at + 2 * rowBytes, rowBytes);
    }
    const size_t done = static_cast<size_t>(2 * pairs) * rowBytes;
    if (length > done)
        std::memcpy(dst + done, src + done, length - done);
}

CTextOverlay* ImgFx_CreateTextOverlay()
{
    return new (std::nothrow) CTextOverlay;
}

int ImgFx_SetTextFormat(CTextOverlay* overlay, const BITMAPINFOHEADER* format)
{
    return overlay && format ? overlay->SetFormat(*format) : 0;
}

int ImgFx_SetText(CTextOverlay* overlay, const char* text, int x, int y)
{
    return overlay ? overlay->SetText(text, x, y) : 0;
}

int ImgFx_SetTextString(CTextOverlay* overlay, const char* text)
{
    return overlay ? overlay->SetTextString(text) : 0;
}

int ImgFx_DrawText(CTextOverlay* overlay, BYTE* frame, int length)
{
    return overlay ? overlay->Draw(frame, length) : 0;
}

CLogoOverlay* ImgFx_CreateLogoOverlay()
{
    return new (std::nothrow) CLogoOverlay;
}

int ImgFx_SetLogoFormat(CLogoOverlay* logo, const BITMAPINFOHEADER* format)
{
    return logo && format ? logo->SetFormat(*format) : 0;
}

int ImgFx_LoadLogo(CLogoOverlay* logo, const char* bmpFile, int placement)
{
    return logo ? logo->Load(bmpFile, placement) : 0;
}

int ImgFx_LoadLogoAt(CLogoOverlay* logo, const char* bmpFile, int x, int y)
{
    return logo ? logo->LoadAt(bmpFile, x, y) : 0;
}

int ImgFx_DrawLogo(CLogoOverlay* logo, BYTE* frame, int length)
{
    return logo ? logo->Draw(frame, length) : 0;
}

CPostProcessor* ImgFx_CreatePostProcess()
{
    return new (std::nothrow) CPostProcessor;
}

int ImgFx_InitPostProcess(CPostProcessor* pp, const BITMAPINFOHEADER* format, int flipOnWrite)
{
    return pp && format ? (pp->Init(*format, flipOnWrite != 0) ? 1 : 0) : 0;
}

int ImgFx_PostProcess(CPostProcessor* pp, BYTE* frame, int length)
{
    return pp ? pp->Process(frame, length) : 0;
}

int ImgFx_SetPostProcessLevel(CPostProcessor* pp, int level)
{
    if (!pp)
        return 0;
    pp->SetLevel(level);
    return 1;
}

int ImgFx_SetPostProcessParams(CPostProcessor* pp, const ST_POSTPROC_PARAM* params)
{
    if (!pp || !params)
        return 0;
    pp->SetParams(*params);
    return 1;
}

ST_POSTPROC_PARAM* ImgFx_DefaultPostProcessParams(ST_POSTPROC_PARAM* p)
{
    if (!p)
        return p;
    *p = ST_POSTPROC_PARAM{0, 64, 150, 300, 600, 40, 128, 0, 100, 256, 6, 1, 1, 1, {0, 64, 128, 0, 100}};
    return p;
}

CImgConverter* ImgFx_CreateConverter()
{
    return new (std::nothrow) CImgConverter;
}

int ImgFx_InitConverter(CImgConverter* conv, const BITMAPINFOHEADER* src, const BITMAPINFOHEADER* dst, int /*flag*/)
{
    return conv && src && dst ? (conv->Init(*src, *dst) ? 1 : 0) : 0;
}

int ImgFx_Convert(CImgConverter* conv, const BYTE* src, int length, BYTE* dst)
{
    return conv ? (conv->Convert(src, length, dst) ? 1 : 0) : 0;
}

namespace {

template <class T>
int FreeObject(T** object)
{
    if (!object || !*object)
        return 0;
    CImgFxObject* base = *object;
    delete base;
    *object = nullptr;
    return 1;
}

}  // namespace

int ImgFx_Free(CTextOverlay** object)
{
    return FreeObject(object);
}
int ImgFx_Free(CLogoOverlay** object)
{
    return FreeObject(object);
}
int ImgFx_Free(CPostProcessor** object)
{
    return FreeObject(object);
}
int ImgFx_Free(CImgConverter** object)
{
    return FreeObject(object);
}

void ImgFx_FastCopy(void* dst, const void* src, unsigned n)
{
    // All n bytes, also from 16 MiB on (a copy of only the low 24 bits of n lost the rest).
    if (n)
        std::memcpy(dst, src, n);
}
