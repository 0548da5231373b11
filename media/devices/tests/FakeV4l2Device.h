#pragma once
// For tests: a fake camera behind the device-file layer, whose frames the test hands
// over one by one, and a JPEG writer for motion-JPEG frames.

#include <cstdint>
#include <deque>
#include <vector>

#include "media/devices/V4l2VirtualDevice.h"

class CFakeV4l2Device final : public CV4l2VirtualDevice {
public:
    using CV4l2VirtualDevice::CV4l2VirtualDevice;

    // Queues one frame's bytes; the descriptor turns readable.
    void PushFrame(std::vector<std::uint8_t> frame);

protected:
    bool ProduceFrame(std::uint8_t* data, std::size_t capacity, std::uint32_t* bytesUsed) override;

private:
    std::deque<std::vector<std::uint8_t>> m_frames;  // m_lock
};

namespace qv::test {

// A baseline JPEG (4:2:0) of an I420 picture.
std::vector<std::uint8_t> EncodeJpeg(const std::uint8_t* i420, int width, int height, int quality = 90);

// Peak signal-to-noise ratio of two planes of equal size, in dB.
double Psnr(const std::uint8_t* a, const std::uint8_t* b, std::size_t n);

}  // namespace qv::test
