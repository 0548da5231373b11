#pragma once
// Memory that FFmpeg, libjpeg, libtiff or poppler write into. These libraries write in
// whole vector blocks: libswscale's colour converters write up to a block of pixels past
// the end of a row whose width is not a multiple of the block (24-32 bytes for 4:2:0
// pictures 8 pixels more than a multiple of 16 wide), and their own code is not seen by
// AddressSanitizer. So no destination of theirs is sized at exactly width x height x bytes:
// it comes from here, each plane starting aligned, its rows the stride handed to the
// library, and slack after each plane for what the library writes past its last row.
// Rows are as wide as FFmpeg makes its own: libswscale's RGB writers also leave the last
// pixels of a row unwritten when the stride has no room for a whole block of 8.
//
// One buffer belongs to one thread; it keeps its memory from picture to picture and
// grows only when a larger one comes.

#include <cstddef>
#include <cstdint>
#include <memory>

extern "C" {
#include <libavutil/pixfmt.h>
}

class CAvBuffer {
public:
    // The widest vector FFmpeg uses (AVX-512) and its frames' row alignment.
    static constexpr int kAlign = 64;
    // Behind every plane: a block of 32 pixels of up to 8 bytes written past the last row,
    // and the padding FFmpeg's readers may look at (AV_INPUT_BUFFER_PADDING_SIZE).
    static constexpr std::size_t kSlack = 32 * 8 + 64;

    CAvBuffer() = default;
    CAvBuffer(const CAvBuffer&) = delete;
    CAvBuffer& operator=(const CAvBuffer&) = delete;

    // A width x height picture of the format, its rows as FFmpeg lays out its own frames
    // (av_frame_get_buffer): the width padded until a row is a multiple of kAlign bytes.
    // A reader that takes packed rows (libjpeg, a sink of the engine's formats) gets a
    // copy (av_image_copy_to_buffer). False for a format or size FFmpeg cannot describe;
    // the buffer then holds nothing.
    bool Picture(AVPixelFormat format, int width, int height);
    // `size` bytes (samples, a packed copy of a picture), aligned, with slack behind.
    std::uint8_t* Bytes(std::size_t size);

    // The planes and strides of the picture, in the form libswscale takes them.
    std::uint8_t* const* Planes() const { return m_planes; }
    const int* Strides() const { return m_strides; }
    std::uint8_t* Data() const { return m_planes[0]; }
    int Stride() const { return m_strides[0]; }
    // The bytes asked for, or the picture's bytes up to the end of its last plane.
    std::size_t Size() const { return m_size; }

    // The layout Picture() uses, laid on memory of the caller's at base (null: measured
    // only): fills planes and strides and returns the bytes it takes, slack included;
    // -1 for a format or size FFmpeg cannot describe.
    static std::int64_t Lay(AVPixelFormat format, int width, int height, std::uint8_t* base, std::uint8_t* planes[4],
                            int strides[4]);

    // Rows of a source picture, handed to libswscale as one slice (sws_scale's srcSliceY
    // and srcSliceH, the planes at the slice's first row).
    struct Slice {
        const std::uint8_t* planes[4] = {};
        int strides[4] = {};
        int y = 0;
        int rows = 0;
    };
    // A source picture in memory of the caller's, which has no slack behind it: libswscale
    // reads a few bytes past the end of a row, so past the end of that memory on the row
    // that ends it (the last, or the first of a picture stored bottom-up). Those rows of
    // every plane are copied into this buffer; the picture is then converted as the slices
    // put in `slices`, in order, and their count is returned (1 or 2; 0 for a format or
    // size FFmpeg cannot describe).
    int Source(AVPixelFormat format, int width, int height, const std::uint8_t* const planes[4], const int strides[4],
               Slice slices[2]);

private:
    void Clear();
    // Room for `bytes`, aligned; false when it cannot be had.
    bool Reserve(std::size_t bytes);

    struct Free {
        void operator()(std::uint8_t* p) const;
    };
    std::unique_ptr<std::uint8_t, Free> m_memory;
    std::size_t m_capacity = 0;
    std::uint8_t* m_planes[4] = {};
    int m_strides[4] = {};
    std::size_t m_size = 0;
};
