#pragma once
// The memory layout of a raw picture of one colour code, as the codec objects take and
// give it: RGB rows bottom-up and packed YUV rows top-down, both padded to whole 32-bit
// words; planar YUV planes top-down, unpadded, one behind the other (YV12 and YVU9 with
// V before U). RGB8 pictures index the 3-3-2 palette (red in the top three bits).

#include <cstdint>

#include "platform/WinTypes.h"
#include "streaming/DmoTypes.h"

class CDmoPicture {
public:
    // false for a code outside the colour table or an empty size.
    bool Set(DWORD colour, int width, int height);

    const ColourType& Colour() const { return *m_colour; }
    // The libavutil pixel format (AVPixelFormat) the picture's bytes are read as.
    int PixelFormat() const { return m_format; }
    // Bytes of one row (of the luma plane for planar YUV).
    DWORD Stride() const { return m_stride; }
    // Bytes of one picture: stride x height, and never less than the planes take.
    DWORD ImageBytes() const { return m_imageBytes; }
    // Bytes the pixels themselves take (planar YUV rows are not padded).
    DWORD DataBytes() const { return m_dataBytes; }

    // The planes of the picture at `picture`, rows top-down, as libswscale reads them.
    void Planes(const BYTE* picture, const std::uint8_t* data[4], int linesize[4]) const;
    // Writes planes of this picture's format and size into `picture` in this layout.
    void CopyFrom(const std::uint8_t* const planes[4], const int strides[4], BYTE* picture) const;

private:
    // Where plane i starts in the picture, and its row length; the rows of a bottom-up
    // picture run backwards from the last one.
    void Layout(std::size_t offsets[4], int linesize[4]) const;

    const ColourType* m_colour = nullptr;
    int m_format = -1;
    int m_width = 0;
    int m_height = 0;
    DWORD m_stride = 0;
    DWORD m_imageBytes = 0;
    DWORD m_dataBytes = 0;
    bool m_bottomUp = false;
    bool m_swapChroma = false;
};
