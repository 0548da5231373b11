// Writes the screen_data seeds from the real recorder over a synthetic screen:
// make_screen_seeds <outside/screen/fuzz/corpus>.

#include <cstdio>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "common/testing/FuzzInput.h"
#include "outside/screen/IRecordScreenSink.h"
#include "outside/screen/ScreenRecorder.h"
#include "outside/screen/SyntheticScreen.h"
#include "platform/Clock.h"

namespace {

class SeedSink final : public IRecordScreenSink {
public:
    void WriteScreen(DWORD flag, const void* data, WORD length) override
    {
        bytes.push_back(static_cast<std::uint8_t>(flag & 0xFF));
        bytes.push_back(static_cast<std::uint8_t>((flag >> 8) & 0xFF));
        const auto* p = static_cast<const std::uint8_t*>(data);
        qv::fuzz::PutChunk(bytes, std::vector<std::uint8_t>(p, p + length));
    }
    std::vector<std::uint8_t> bytes;
};

void PaintTiles(ScreenImage& s, unsigned seed, bool photo)
{
    std::mt19937 random(seed);
    for (int y = 0; y < s.height; ++y)
        for (int x = 0; x < s.width; ++x) {
            std::uint8_t* p = s.Row(y) + static_cast<std::size_t>(x) * 4;
            const bool ink = !photo && (x * 7 + y * 3 + static_cast<int>(random() % 5)) % 11 == 0;
            p[0] = photo ? static_cast<std::uint8_t>(x + random() % 6) : (ink ? 0x20 : 0xF0);
            p[1] = photo ? static_cast<std::uint8_t>(y * 2 + random() % 6) : (ink ? 0x20 : 0xF0);
            p[2] = photo ? static_cast<std::uint8_t>(x + y + random() % 6) : (ink ? 0x30 : 0xF0);
        }
}

// Records one session: steps run in turn, each may change the screen or the area.
std::vector<std::uint8_t> Session(int width, int height,
                                  const std::vector<std::function<void(CSyntheticScreen&, CScreenRecorder&)>>& steps)
{
    qv::ManualClock clock;
    auto owned = std::make_unique<CSyntheticScreen>(width, height);
    CSyntheticScreen* screen = owned.get();
    CScreenRecorder recorder(std::move(owned), clock, CScreenRecorder::Pace::Manual);
    SeedSink sink;
    recorder.Start(0, 0, width, height, &sink);
    for (const auto& step : steps) {
        step(*screen, recorder);
        recorder.Step();
    }
    recorder.Stop();
    return sink.bytes;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
        return 2;
    }
    const std::filesystem::path folder = std::filesystem::path(argv[1]) / "screen_data";
    const auto nothing = [](CSyntheticScreen&, CScreenRecorder&) {};
    qv::fuzz::WriteSeed(folder, "text_key_and_delta",
                        Session(150, 100,
                                {[](CSyntheticScreen& s, CScreenRecorder&) {
                                     s.Paint([](ScreenImage& i) { PaintTiles(i, 1, false); });
                                 },
                                 [](CSyntheticScreen& s, CScreenRecorder&) { s.Fill(70, 10, 8, 8, 0x102030); }}));
    // Photo-like tiles come as JPEG and fill more than one record.
    qv::fuzz::WriteSeed(folder, "photo_several_records",
                        Session(320, 256, {[](CSyntheticScreen& s, CScreenRecorder&) {
                                    s.Paint([](ScreenImage& i) { PaintTiles(i, 2, true); });
                                }}));
    qv::fuzz::WriteSeed(folder, "area_change", Session(200, 120, {nothing, [](CSyntheticScreen& s, CScreenRecorder& r) {
                                                                      s.Fill(0, 0, 200, 120, 0xC0C0C0);
                                                                      r.SetRecordRect(10, 10, 75, 90);
                                                                  }}));
    return 0;
}
