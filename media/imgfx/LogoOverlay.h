#pragma once
// A logo stamped into frames: a 24-bit BMP file, converted once into the frame's format;
// its black pixels are transparent. Placed by a corner/centre code or by a position that
// keeps its relative place across frame sizes. Used by one thread at a time.

#include <vector>

#include "media/imgfx/BitmapInfo.h"
#include "media/imgfx/ImgConverter.h"
#include "media/imgfx/ImgFxObject.h"
#include "media/imgfx/OverlayStamp.h"

class CLogoOverlay : public CImgFxObject {
public:
    // Logos larger than this on either side are refused.
    static constexpr int kMaxSide = 4096;

    int SetFormat(const BITMAPINFOHEADER& format);
    // Loads a logo placed by a placement code (LOGO_PLACEMENT); 0 when the file is not a
    // readable 24-bit uncompressed BMP.
    int Load(const char* bmpFile, int placement);
    // Loads a logo at a position (pixels from the picture's top-left).
    int LoadAt(const char* bmpFile, int x, int y);
    int Draw(BYTE* frame, int length) const;

    bool Loaded() const { return m_loaded; }
    int Width() const { return m_width; }
    int Height() const { return m_height; }
    int X() const { return m_x; }
    int Y() const { return m_y; }

private:
    bool ReadBmp(const char* bmpFile);
    void ConvertAndPlace();

    int m_width = 0;
    int m_height = 0;
    std::vector<BYTE> m_mask;  // one byte per logo pixel, BMP row order (bottom row first)
    BITMAPINFOHEADER m_format{};
    StampLayout m_layout;
    bool m_stampable = false;
    int m_x = 0;
    int m_y = 0;
    CImgConverter m_converter;
    BITMAPINFOHEADER m_bmpHeader{};
    BITMAPINFOHEADER m_logoFormat{};
    std::vector<BYTE> m_converted;  // the logo in the frame's format
    std::vector<BYTE> m_bmpData;    // the BMP's pixel rows
    bool m_loaded = false;
    bool m_formatKnown = false;
    bool m_convertedOk = false;
    int m_placement = 254;
    float m_relX = 0;
    float m_relY = 0;
};
