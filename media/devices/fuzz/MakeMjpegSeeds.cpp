// Writes the seeds of the motion-JPEG fuzz target: test-pattern pictures coded as JPEG at
// a few sizes and qualities, each after its two size bytes (width / 2 - 1, height / 2 - 1).
// Usage: make_mjpeg_seeds <media/devices/fuzz/corpus>

#include <string>
#include <vector>

#include "common/testing/FuzzInput.h"
#include "media/devices/TestPattern.h"
#include "media/devices/tests/FakeV4l2Device.h"

int main(int argc, char** argv)
{
    if (argc < 2)
        return 2;
    const std::string folder = std::string(argv[1]) + "/mjpeg_frame";
    struct Seed {
        int w, h, quality;
    };
    const Seed seeds[] = {{64, 48, 50}, {176, 144, 75}, {96, 64, 20}};
    int i = 0;
    for (const auto& s : seeds) {
        std::vector<std::uint8_t> picture(TestPattern::FrameBytes(kFourCC_I420, s.w, s.h));
        TestPattern::Draw(kFourCC_I420, s.w, s.h, TestPatternInfo{static_cast<std::uint32_t>(i), "Seed", 0},
                          picture.data(), picture.size());
        std::vector<std::uint8_t> bytes{static_cast<std::uint8_t>(s.w / 2 - 1), static_cast<std::uint8_t>(s.h / 2 - 1)};
        const auto jpeg = qv::test::EncodeJpeg(picture.data(), s.w, s.h, s.quality);
        bytes.insert(bytes.end(), jpeg.begin(), jpeg.end());
        qv::fuzz::WriteSeed(folder, "seed" + std::to_string(i++), bytes);
    }
    return 0;
}
