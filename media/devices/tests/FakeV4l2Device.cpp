/*
 * Supplies the fake camera's frames and builds the data for motion-JPEG tests. PushFrame queues a
 * frame under the lock and signals the handle, and ProduceFrame later hands the oldest queued
 * frame to the virtual device. EncodeJpeg turns an I420 picture into JPEG bytes with libjpeg, and
 * Psnr scores how close a decoded picture is to its source.
 */
#include "media/devices/tests/FakeV4l2Device.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include <jpeglib.h>

void CFakeV4l2Device::PushFrame(std::vector<std::uint8_t> frame)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_frames.push_back(std::move(frame));
    SignalHandle();
}

bool CFakeV4l2Device::ProduceFrame(std::uint8_t* data, std::size_t capacity, std::uint32_t* bytesUsed)
{
    if (m_frames.empty())
        return false;
    auto frame = std::move(m_frames.front());
    m_frames.pop_front();
    // A frame longer than the buffer is cut to capacity, and bytesUsed reports the bytes copied,
    // not the frame's size; an empty queue returns false and leaves bytesUsed alone.
    const std::size_t n = std::min(capacity, frame.size());
    std::memcpy(data, frame.data(), n);
    *bytesUsed = static_cast<std::uint32_t>(n);
    return true;
}

namespace qv::test {

std::vector<std::uint8_t> EncodeJpeg(const std::uint8_t* i420, int width, int height, int quality)
{
    jpeg_compress_struct c{};
    jpeg_error_mgr err{};
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    unsigned char* out = nullptr;
    unsigned long outSize = 0;
    jpeg_mem_dest(&c, &out, &outSize);
    c.image_width = static_cast<JDIMENSION>(width);
    c.image_height = static_cast<JDIMENSION>(height);
    c.input_components = 3;
    c.in_color_space = JCS_YCbCr;
    jpeg_set_defaults(&c);
    jpeg_set_colorspace(&c, JCS_YCbCr);
    jpeg_set_quality(&c, quality, TRUE);
    jpeg_start_compress(&c, TRUE);
    std::vector<std::uint8_t> row(static_cast<std::size_t>(width) * 3);
    // Plane offsets for 176x144: U starts at 25,344 and V at 25,344 + 88 x 72 = 31,680.
    const std::uint8_t* u = i420 + width * height;
    const std::uint8_t* v = u + (width / 2) * (height / 2);
    while (c.next_scanline < c.image_height) {
        const int y = static_cast<int>(c.next_scanline);
        for (int x = 0; x < width; ++x) {
            row[3 * x] = i420[y * width + x];
            // Each chroma sample is repeated over its 2x2 block to form full-resolution YCbCr
            // rows; libjpeg's default sampling then reduces chroma to 4:2:0 again.
            row[3 * x + 1] = u[(y / 2) * (width / 2) + x / 2];
            row[3 * x + 2] = v[(y / 2) * (width / 2) + x / 2];
        }
        JSAMPROW r = row.data();
        jpeg_write_scanlines(&c, &r, 1);
    }
    jpeg_finish_compress(&c);
    // jpeg_mem_dest allocated out, so the bytes are copied into the vector before out is freed.
    std::vector<std::uint8_t> bytes(out, out + outSize);
    jpeg_destroy_compress(&c);
    std::free(out);
    return bytes;
}

double Psnr(const std::uint8_t* a, const std::uint8_t* b, std::size_t n)
{
    double sum = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const double d = static_cast<double>(a[i]) - b[i];
        sum += d * d;
    }
    if (sum == 0)
        return 99.0;
    // With a difference of 1 at every byte the mean square is 1, giving 10 x log10(65,025), about
    // 48.1 dB.
    return 10.0 * std::log10(255.0 * 255.0 * static_cast<double>(n) / sum);
}

}  // namespace qv::test
