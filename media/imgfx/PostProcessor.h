#pragma once
// Post-processing of decoded pictures before they are drawn: deblocking (libpostproc,
// for pictures drawn wider than 600 pixels), deringing and temporal denoising
// (libpostproc), a luminance filter (gain, offset, gamma) and a picture filter (hue and
// saturation). Runs only when the picture is drawn at least 200 pixels wide and one of
// the filters is switched on. Used by one render thread.

#include <vector>

#include "media/imgfx/BitmapInfo.h"
#include "media/imgfx/ImgConverter.h"
#include "media/imgfx/ImgFx.h"
#include "media/imgfx/ImgFxObject.h"

class CPostProcessor : public CImgFxObject {
public:
    static constexpr int kMinActiveLevel = 200;
    static constexpr int kMinDeblockLevel = 601;

    CPostProcessor();
    ~CPostProcessor() override;
    CPostProcessor(const CPostProcessor&) = delete;
    CPostProcessor& operator=(const CPostProcessor&) = delete;

    // (Re)builds the filters for frames of this format; flipOnWrite writes the result
    // back upside down.
    bool Init(const BITMAPINFOHEADER& format, bool flipOnWrite);
    // The width the picture is drawn at.
    void SetLevel(int level);
    void SetParams(const ST_POSTPROC_PARAM& params);
    // Filters the frame in place when active; 1 when the frame was rewritten.
    int Process(BYTE* frame, int length);

    bool Active() const { return m_active; }
    bool PictureActive() const { return m_pictureOn; }
    bool LuminanceActive() const { return m_lumaOn; }
    bool DeblockActive() const { return m_deblockOn; }

private:
    void Recompute();
    void BuildTables();
    void FreeFilters();

    int m_level = 0;
    ST_POSTPROC_PARAM m_params{};
    bool m_pictureOn = false;
    bool m_lumaOn = false;
    bool m_deblockOn = false;
    bool m_switch1 = false;
    bool m_switch2 = false;
    bool m_active = false;
    bool m_flip = false;
    BITMAPINFOHEADER m_format{};
    int m_width = 0;
    int m_height = 0;
    void* m_ppContext = nullptr;  // pp_context
    void* m_ppMode = nullptr;     // pp_mode for the switches it was made for
    int m_ppModeKey = -1;
    CImgConverter m_toYuv;
    CImgConverter m_fromYuv;
    std::vector<BYTE> m_yuv;       // the frame as planar 4:2:0
    std::vector<BYTE> m_filtered;  // libpostproc's output
    BYTE m_lumaTable[256] = {};
};
