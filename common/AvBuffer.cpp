#include "common/AvBuffer.h"

#include <cstdlib>
#include <limits>

extern "C" {
#include <libavutil/imgutils.h>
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
