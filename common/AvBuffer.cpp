#include "common/AvBuffer.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

extern "C" {
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
}

namespace {

constexpr std::size_t RoundUp(std::size_t n, std::size_t to)
{
    return (n + to - 1) / to * to;
}

}  // namespace

void CAvBuffer::Free::operator()(std::uint8_t* p) const
{
    std::free(p);
}

std::int64_t CAvBuffer::Lay(AVPixelFormat format, int width, int height, std::uint8_t* base, std::uint8_t* planes[4],
                            int strides[4])
{
    for (int p = 0; p < 4; ++p) {
        planes[p] = nullptr;
        strides[p] = 0;
    }
    if (av_image_check_size(width, height, 0, nullptr) < 0)
        return -1;
    // As av_frame_get_buffer: the width padded by ever larger steps until the first row is
    // aligned, then every row aligned.
    int rows[4] = {};
    for (int step = 1; step <= kAlign; step *= 2) {
        if (av_image_fill_linesizes(rows, format, (width + step - 1) / step * step) < 0)
            return -1;
        if (rows[0] % kAlign == 0)
            break;
    }
    ptrdiff_t wide[4] = {};
    for (int p = 0; p < 4; ++p) {
        wide[p] = static_cast<ptrdiff_t>(RoundUp(static_cast<std::size_t>(rows[p]), kAlign));
        if (wide[p] > std::numeric_limits<int>::max())
            return -1;
    }
    size_t sizes[4] = {};
    if (av_image_fill_plane_sizes(sizes, format, height, wide) < 0)
        return -1;
    std::size_t offset = 0;
    for (int p = 0; p < 4 && sizes[p] > 0; ++p) {
        if (base)
            planes[p] = base + offset;
        strides[p] = static_cast<int>(wide[p]);
        offset = RoundUp(offset + sizes[p] + kSlack, kAlign);
    }
    return static_cast<std::int64_t>(offset);
}

bool CAvBuffer::Picture(AVPixelFormat format, int width, int height)
{
    std::uint8_t* planes[4];
    int strides[4];
    const std::int64_t bytes = Lay(format, width, height, nullptr, planes, strides);
    Clear();
    if (bytes <= 0 || !Reserve(static_cast<std::size_t>(bytes)))
        return false;
    Lay(format, width, height, m_memory.get(), m_planes, m_strides);
    // The picture ends where the slack behind its last plane begins.
    int last = 0;
    while (last < 3 && m_planes[last + 1])
        ++last;
    size_t sizes[4] = {};
    const ptrdiff_t wide[4] = {m_strides[0], m_strides[1], m_strides[2], m_strides[3]};
    av_image_fill_plane_sizes(sizes, format, height, wide);
    m_size = static_cast<std::size_t>(m_planes[last] - m_planes[0]) + sizes[last];
    return true;
}

int CAvBuffer::Source(AVPixelFormat format, int width, int height, const std::uint8_t* const planes[4],
                      const int strides[4], Slice slices[2])
{
    const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(format);
    if (desc == nullptr || (desc->flags & AV_PIX_FMT_FLAG_PAL) != 0 || planes[0] == nullptr ||
        av_image_check_size(width, height, 0, nullptr) < 0)
        return 0;
    auto shiftOf = [desc](int p) { return p == 1 || p == 2 ? desc->log2_chroma_h : 0; };
    // Slices start on a whole row of every plane, of the source's and of any destination's
    // (libswscale's converters between formats of one size take rows in pairs for 4:2:0 and
    // in fours for 4:1:0, each slice on its own). Enough rows are copied that, in every
    // plane, what libswscale reads past the caller's rows stays inside the caller's memory.
    const int step = std::max(1 << desc->log2_chroma_h, 4);
    int copied = step;
    for (int p = 0; p < 4 && planes[p]; ++p) {
        const std::size_t row = static_cast<std::size_t>(std::max(std::abs(strides[p]), 1));
        const int rows = static_cast<int>((kSlack + row - 1) / row) << shiftOf(p);
        copied = std::max(copied, (rows + step - 1) / step * step);
    }
    // A bottom-up picture ends its memory with its first row.
    const bool bottomUp = strides[0] < 0;
    const int first = bottomUp || copied >= height ? 0 : (height - copied) / step * step;
    const int rows = bottomUp ? std::min(copied, height) : height - first;
    // The copy keeps the caller's strides (libswscale's converters may read a row's
    // neighbours through them), each plane followed by slack.
    std::size_t offsets[4] = {};
    std::size_t bytes = 0;
    for (int p = 0; p < 4 && planes[p]; ++p) {
        offsets[p] = bytes;
        const int planeRows = -((-rows) >> shiftOf(p));
        bytes = RoundUp(
            bytes + static_cast<std::size_t>(planeRows) * static_cast<std::size_t>(std::abs(strides[p])) + kSlack,
            kAlign);
    }
    std::uint8_t* base = Bytes(bytes);
    if (base == nullptr)
        return 0;
    auto rowsFrom = [&](int y, int count) {
        Slice s;
        for (int p = 0; p < 4 && planes[p]; ++p) {
            s.planes[p] = planes[p] + static_cast<std::ptrdiff_t>(y >> shiftOf(p)) * strides[p];
            s.strides[p] = strides[p];
        }
        s.y = y;
        s.rows = count;
        return s;
    };
    Slice mine = rowsFrom(first, rows);
    const std::uint8_t* from[4] = {mine.planes[0], mine.planes[1], mine.planes[2], mine.planes[3]};
    std::uint8_t* to[4] = {};
    for (int p = 0; p < 4 && planes[p]; ++p) {
        const int planeRows = -((-rows) >> shiftOf(p));
        to[p] = base + offsets[p] + (strides[p] < 0 ? static_cast<std::ptrdiff_t>(planeRows - 1) * -strides[p] : 0);
        mine.planes[p] = to[p];
    }
    int lines[4] = {strides[0], strides[1], strides[2], strides[3]};
    av_image_copy(to, lines, from, strides, format, width, rows);
    const Slice theirs = bottomUp ? rowsFrom(rows, height - rows) : rowsFrom(0, first);
    int n = 0;
    if (!bottomUp && theirs.rows > 0)
        slices[n++] = theirs;
    slices[n++] = mine;
    if (bottomUp && theirs.rows > 0)
        slices[n++] = theirs;
    return n;
}

std::uint8_t* CAvBuffer::Bytes(std::size_t size)
{
    Clear();
    if (size > std::numeric_limits<std::size_t>::max() / 2 || !Reserve(RoundUp(size + kSlack, kAlign)))
        return nullptr;
    m_planes[0] = m_memory.get();
    m_size = size;
    return m_planes[0];
}

void CAvBuffer::Clear()
{
    for (int p = 0; p < 4; ++p) {
        m_planes[p] = nullptr;
        m_strides[p] = 0;
    }
    m_size = 0;
}

bool CAvBuffer::Reserve(std::size_t bytes)
{
    if (bytes <= m_capacity && m_memory)
        return true;
    m_memory.reset(static_cast<std::uint8_t*>(std::aligned_alloc(kAlign, RoundUp(bytes, kAlign))));
    m_capacity = m_memory ? bytes : 0;
    return m_memory != nullptr;
}
