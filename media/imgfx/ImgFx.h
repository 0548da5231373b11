#pragma once
// The image-filter library: line averaging of captured frames, text captions and BMP
// logos stamped into frames, colour conversion (libswscale), post-processing of decoded
// pictures (libpostproc and small picture filters) and the engine's block copy.
//
// Objects come from the ImgFx_Create* functions and go back through ImgFx_Free. Every
// other function ignores a null object and then returns 0. An object is used by one
// thread at a time (a capture worker or a render thread); the font behind the captions
// is shared and guarded inside.

#include <cstddef>

#include "media/imgfx/BitmapInfo.h"
#include "media/imgfx/ImgFxObject.h"

class CTextOverlay;
class CLogoOverlay;
class CImgConverter;
class CPostProcessor;

// Post-processing settings, in the order of the settings block callers fill.
struct ST_POSTPROC_PARAM {
    int nHue;         // picture group: hue angle in degrees (neutral 0)
    int nSaturation;  // picture group: saturation (neutral 64)
    int nParam2;
    int nParam3;
    int nParam4;
    int nParam5;
    int nGain;    // luminance group: gain (neutral 128)
    int nOffset;  // luminance group: offset (neutral 0)
    int nGamma;   // luminance group: gamma in percent (neutral 100)
    int nParam9;
    int nParam10;
    BYTE bSwitch1;
    BYTE bSwitch2;
    BYTE bSwitch3;  // deblocking of wide pictures
    int nSpare[5];  // not read
};

// Logo placement codes: corners, centre; anything else places by the logo's position.
enum LOGO_PLACEMENT {
    LOGO_TOP_LEFT = 0,
    LOGO_BOTTOM_LEFT = 1,
    LOGO_TOP_RIGHT = 2,
    LOGO_BOTTOM_RIGHT = 3,
    LOGO_CENTRE = 4,
    LOGO_AT_POSITION = 254,
};

// Averages every odd row with its neighbours above and below (see the implementation for
// the rows touched). Frames under 6 rows are left as they are.
void ImgFx_SmoothVertical(BYTE* frame, unsigned width, unsigned height, int bitsPerPixel);
// The same result as copying length bytes from src to dst and smoothing dst, in one pass
// over the picture. A frame shorter than its smoothed rows is copied unsmoothed.
void ImgFx_CopySmoothVertical(BYTE* dst, const BYTE* src, size_t length, unsigned width, unsigned height,
                              int bitsPerPixel);

CTextOverlay* ImgFx_CreateTextOverlay();
int ImgFx_SetTextFormat(CTextOverlay* overlay, const BITMAPINFOHEADER* format);
// text is UTF-8; lines split at '\n'.
int ImgFx_SetText(CTextOverlay* overlay, const char* text, int x, int y);
int ImgFx_SetTextString(CTextOverlay* overlay, const char* text);
// length: bytes available at frame; a frame shorter than its format is not stamped.
int ImgFx_DrawText(CTextOverlay* overlay, BYTE* frame, int length);

CLogoOverlay* ImgFx_CreateLogoOverlay();
int ImgFx_SetLogoFormat(CLogoOverlay* logo, const BITMAPINFOHEADER* format);
int ImgFx_LoadLogo(CLogoOverlay* logo, const char* bmpFile, int placement);
int ImgFx_LoadLogoAt(CLogoOverlay* logo, const char* bmpFile, int x, int y);
int ImgFx_DrawLogo(CLogoOverlay* logo, BYTE* frame, int length);

CPostProcessor* ImgFx_CreatePostProcess();
int ImgFx_InitPostProcess(CPostProcessor* pp, const BITMAPINFOHEADER* format, int flipOnWrite);
int ImgFx_PostProcess(CPostProcessor* pp, BYTE* frame, int length);
int ImgFx_SetPostProcessLevel(CPostProcessor* pp, int level);
int ImgFx_SetPostProcessParams(CPostProcessor* pp, const ST_POSTPROC_PARAM* params);
ST_POSTPROC_PARAM* ImgFx_DefaultPostProcessParams(ST_POSTPROC_PARAM* params);

CImgConverter* ImgFx_CreateConverter();
int ImgFx_InitConverter(CImgConverter* conv, const BITMAPINFOHEADER* src, const BITMAPINFOHEADER* dst, int flag);
// length: bytes of the source frame; a source shorter than its format is not converted.
int ImgFx_Convert(CImgConverter* conv, const BYTE* src, int length, BYTE* dst);

// Deletes any library object and clears the pointer; 0 for a null object.
int ImgFx_Free(CTextOverlay** object);
int ImgFx_Free(CLogoOverlay** object);
int ImgFx_Free(CPostProcessor** object);
int ImgFx_Free(CImgConverter** object);

void ImgFx_FastCopy(void* dst, const void* src, unsigned n);
