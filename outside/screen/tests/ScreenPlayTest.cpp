// The screen play: decoded pictures reach the window while shown, none while hidden, and
// none after Close; the exports make and free it.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "outside/screen/IScreenPlayTarget.h"
#include "outside/screen/QV_Screen.h"
#include "outside/screen/ScreenEncoder.h"
#include "outside/screen/ScreenPlay.h"
#include "outside/screen/tests/ScreenTestKit.h"

using namespace screen_test;

namespace {

// Records what the play hands to the window. presented is atomic because the test thread reads it
// while another thread feeds records.
class CountingTarget : public IScreenPlayTarget {
public:
    void ClearScreen(COLORREF background) override { cleared = background; }
    void PresentScreen(const BYTE* bgrx, int w, int h, int stride) override
    {
        ++presented;
        width = w;
        height = h;
        // Packs blue, green and red from low to high byte. KeyPicture's 0x30, 0x20, 0x10 gives
        // 0x102030.
        firstPixel = bgrx[0] | (bgrx[1] << 8) | (bgrx[2] << 16);
        // Rows must arrive tightly packed, four bytes per pixel with no padding.
        EXPECT_EQ(stride, w * 4);
    }
    COLORREF cleared = 0;
    std::atomic<int> presented{0};
    int width = 0, height = 0;
    std::uint32_t firstPixel = 0;
};

// A 64x48 picture of one colour: blue 0x30, green 0x20, red 0x10. The fourth byte of each pixel is
// left as Resize set it.
std::vector<Record> KeyPicture()
{
    ScreenImage picture;
    picture.Resize(64, 48);
    for (std::size_t i = 0; i < picture.bgrx.size(); i += 4) {
        picture.bgrx[i] = 0x30;  // blue
        picture.bgrx[i + 1] = 0x20;
        picture.bgrx[i + 2] = 0x10;
    }
    std::vector<Record> out;
    CScreenEncoder encoder;
    encoder.Encode(picture, true, [&](std::uint16_t id, const std::uint8_t* data, std::uint16_t length) {
        out.push_back({id, std::vector<std::uint8_t>(data, data + length)});
    });
    return out;
}

void Play(IScreenPlay& play, const std::vector<Record>& records)
{
    for (const Record& r : records)
        play.PlayData(r.id, r.bytes.data(), static_cast<WORD>(r.bytes.size()));
}

}  // namespace

TEST(ScreenPlay, PicturesReachTheWindowOnlyWhileShownAndOpen)
{
    const std::vector<Record> records = KeyPicture();
    CountingTarget target;
    IScreenPlay* play = QV_CreateScreenPlay();
    ASSERT_NE(play, nullptr);
    // Create without a target fails, so the records played next have no window to reach.
    EXPECT_FALSE(play->Create(nullptr, 0));
    Play(*play, records);  // no window yet: nothing happens
    // The background colour must reach ClearScreen unchanged.
    ASSERT_TRUE(play->Create(&target, 0x00DFB3A2));
    EXPECT_EQ(target.cleared, 0x00DFB3A2u);
    Play(*play, records);
    EXPECT_GE(target.presented.load(), 1);
    EXPECT_EQ(target.width, 64);
    EXPECT_EQ(target.height, 48);
    EXPECT_EQ(target.firstPixel, 0x102030u);

    // Show(0) hides the window: playing the same records again must add no presentations. Show(5)
    // is then called before the Close race.
    play->Show(0);
    const int shown = target.presented.load();
    Play(*play, records);
    EXPECT_EQ(target.presented.load(), shown);
    play->Show(5);

    // Close from another thread while records are fed: no picture after Close returns.
    std::atomic<bool> closed{false};
    std::atomic<int> afterClose{-1};
    // The feeder plays up to 200 rounds and stops early once closed is set.
    std::thread feeder([&] {
        for (int i = 0; i < 200 && !closed; ++i)
            Play(*play, records);
    });
    play->Close();
    // Sampled right after Close returns. Any later presentation from the feeder would make the
    // final count larger.
    afterClose = target.presented.load();
    closed = true;
    feeder.join();
    EXPECT_EQ(target.presented.load(), afterClose.load());
    // The play is destroyed only after join, so the feeder can no longer reach it.
    QV_DestroyScreenPlay(play);
}
