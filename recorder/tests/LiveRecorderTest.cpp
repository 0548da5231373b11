// The live recorder writes ASF files with WMV2 pictures and WMA sound that libavformat
// opens again: the size, frame count, timing, picture quality and tone survive.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <thread>

#include "media/imgfx/BitmapInfo.h"
#include "platform/Clock.h"
#include "recorder/LiveRecorder.h"
#include "recorder/QVLiveRec.h"
#include "recorder/tests/WmvFileProbe.h"

namespace {

constexpr int kToneHz = 1000;
constexpr int kSampleRate = 16000;
constexpr DWORD kAudioBlockBytes = 640;  // 20 ms, as the engine's mix callback gives it

// A smooth grey pattern moving 3 pixels to the right per frame.
std::uint8_t PatternGrey(int x, int y, int frame)
{
    return static_cast<std::uint8_t>(128 + 100 * std::sin((x - 3 * frame) / 18.0) * std::cos(y / 14.0));
}

std::vector<std::uint8_t> ReferenceLuma(int w, int h, int frame)
{
    std::vector<std::uint8_t> luma(static_cast<size_t>(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            luma[static_cast<size_t>(y) * w + x] = GreyLuma(PatternGrey(x, y, frame));
    return luma;
}

// One raw picture of the pattern in the given layout (RGB bottom-up, as bitmaps are).
std::vector<BYTE> MakePicture(DWORD compression, int bits, int w, int h, int frame)
{
    BITMAPINFOHEADER bi = MakeFormat(w, h, compression, bits);
    std::vector<BYTE> out(static_cast<size_t>(FrameBytes(bi)), 128);
    const std::int64_t stride = DibStride(w, bits);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const std::uint8_t v = PatternGrey(x, y, frame);
            if (compression == BI_RGB || compression == BI_BITFIELDS) {
                BYTE* p = out.data() + (h - 1 - y) * stride + x * bits / 8;
                if (bits == 16) {
                    const std::uint16_t px = static_cast<std::uint16_t>((v >> 3) << 11 | (v >> 2) << 5 | (v >> 3));
                    std::memcpy(p, &px, 2);
                } else {
                    p[0] = p[1] = p[2] = v;
                }
            } else if (compression == kFourCC_I420) {
                out[static_cast<size_t>(y) * w + x] = GreyLuma(v);
            } else {  // YUY2
                out[(static_cast<size_t>(y) * w + x) * 2] = GreyLuma(v);
            }
        }
    }
    return out;
}

std::vector<BYTE> ToneBlock(int blockIndex)
{
    const int samples = static_cast<int>(kAudioBlockBytes / 2);
    return PcmTone(blockIndex * samples, samples, kToneHz, 12000);
}

ST_WMV_RECORD_PARAM MakeParam(const std::string& path, int w, int h, DWORD compression, int bits)
{
    ST_WMV_RECORD_PARAM p{};
    p.dwAudioBitRate = 16000;
    p.wfxAudio = WAVEFORMATEX{};
    p.wWidth = static_cast<WORD>(w);
    p.wHeight = static_cast<WORD>(h);
    p.wFrameRate = 30;
    p.wBitCount = static_cast<WORD>(bits);
    p.dwCompression = compression;
    p.wKeyInterval = 2;
    p.wQuality = 85;
    p.dwVideoBitRate = 256000;
    p.bRecordAudio = 1;
    p.bRecordVideo = 1;
    std::snprintf(p.szPath, sizeof p.szPath, "%s", path.c_str());
    return p;
}

class LiveRecorderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_dir =
            std::filesystem::temp_directory_path() / ("liverec-" + std::to_string(::getpid()) + "-" +
                                                      ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(m_dir);
        qv::SetDefaultClock(&m_clock);
    }
    void TearDown() override
    {
        qv::SetDefaultClock(nullptr);
        std::filesystem::remove_all(m_dir);
    }
    std::string Path(const char* name) const { return (m_dir / name).string(); }

    // Hands one sample over and waits until the writer has taken it, so none is dropped.
    void Feed(QVLIVEREC_HANDLE h, DWORD type, const std::vector<BYTE>& data)
    {
        auto* recorder = static_cast<CLiveRecorder*>(h);
        const std::uint64_t before = recorder->SamplesTaken();
        ASSERT_EQ(QVLiveRec_WriteSample(h, type, data.data(), static_cast<DWORD>(data.size())), 1);
        ASSERT_TRUE(recorder->WaitSamplesTaken(before + 1, 20000));
    }

    std::filesystem::path m_dir;
    qv::ManualClock m_clock{100000};
};

TEST_F(LiveRecorderTest, PatternAndToneMakeAPlayableWmvFile)
{
    const int w = 352, h = 288, frames = 60;
    const std::string path = Path("rec.wmv");
    const ST_WMV_RECORD_PARAM param = MakeParam(path, w, h, BI_RGB, 32);
    // The streams carry the language of the user's locale.
    ::setenv("LC_ALL", "zh_CN.UTF-8", 1);
    QVLIVEREC_HANDLE rec = QVLiveRec_CreateRecorder(&param);
    ::unsetenv("LC_ALL");
    ASSERT_NE(rec, nullptr);
    // Two seconds: a sound block every 20 ms, a picture every 1/30 s, on a clock moved
    // by hand.
    int nextFrame = 0;
    for (int ms = 0, block = 0; ms < 2000; ms += 20, ++block) {
        m_clock.SetTick(100000 + ms);
        Feed(rec, WMV_SAMPLE_AUDIO, ToneBlock(block));
        while (nextFrame < frames && nextFrame * 1000 / 30 < ms + 20) {
            m_clock.SetTick(100000 + nextFrame * 1000 / 30);
            Feed(rec, WMV_SAMPLE_VIDEO, MakePicture(BI_RGB, 32, w, h, nextFrame));
            ++nextFrame;
        }
    }
    EXPECT_EQ(QVLiveRec_DestroyRecorder(&rec), 1);
    EXPECT_EQ(rec, nullptr);

    const WmvFileInfo file = ProbeWmvFile(path);
    ASSERT_TRUE(file.opened);
    EXPECT_EQ(file.format, "asf");
    ASSERT_EQ(file.streams.size(), 2u);
    const WmvStreamInfo* video = file.Stream(true);
    const WmvStreamInfo* audio = file.Stream(false);
    ASSERT_TRUE(video && audio);
    EXPECT_EQ(video->codec, "wmv2");
    EXPECT_EQ(video->width, w);
    EXPECT_EQ(video->height, h);
    EXPECT_EQ(audio->codec, "wmav2");
    EXPECT_EQ(audio->sampleRate, kSampleRate);
    EXPECT_EQ(audio->channels, 1);
    EXPECT_EQ(video->language, "chi");
    EXPECT_EQ(audio->language, "chi");
    EXPECT_EQ(static_cast<int>(file.lumaPictures.size()), frames);
    EXPECT_NEAR(video->durationSeconds, (frames - 1) / 30.0, 0.05);
    EXPECT_NEAR(audio->durationSeconds, 2.0, 0.1);
    // Pictures are stamped ahead of the sound arriving with them.
    EXPECT_NEAR(audio->startSeconds - video->startSeconds, CLiveRecorder::kVideoLeadMs / 1000.0, 0.05);

    double psnr = 0;
    for (int i = 0; i < static_cast<int>(file.lumaPictures.size()); ++i)
        psnr += PlanePsnr(file.lumaPictures[static_cast<size_t>(i)], ReferenceLuma(w, h, i));
    EXPECT_GT(psnr / frames, 30.0);
    EXPECT_EQ(StrongestFrequency(file.sound, kSampleRate, {250, 500, 750, 1000, 1500, 2000, 3000}), kToneHz);
}

// Each picture layout the windows hand over is converted and recorded; layouts the
// encoder cannot take, and blocks asking for nothing, give no recorder and no file.
TEST_F(LiveRecorderTest, PictureLayouts)
{
    struct Case {
        const char* name;
        DWORD compression;
        int bits;
        bool records;
    };
    const Case cases[] = {
        {"rgb565", BI_BITFIELDS, 16, true},       {"rgb24", BI_RGB, 24, true},
        {"i420", kFourCC_I420, 12, true},         {"yuy2", kFourCC_YUY2, 16, true},
        {"bitfields24", BI_BITFIELDS, 24, false}, {"fourcc", MakeFourCC('M', 'J', 'P', 'G'), 24, false},
    };
    const int w = 176, h = 144, frames = 8;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = Path((std::string(c.name) + ".wmv").c_str());
        ST_WMV_RECORD_PARAM param = MakeParam(path, w, h, c.compression, c.bits);
        param.bRecordAudio = 0;
        QVLIVEREC_HANDLE rec = QVLiveRec_CreateRecorder(&param);
        ASSERT_EQ(rec != nullptr, c.records);
        if (!rec) {
            EXPECT_FALSE(std::filesystem::exists(path));
            continue;
        }
        for (int i = 0; i < frames; ++i) {
            m_clock.Advance(33);
            Feed(rec, WMV_SAMPLE_VIDEO, MakePicture(c.compression, c.bits, w, h, i));
        }
        // A picture shorter than its format is not read past its end.
        Feed(rec, WMV_SAMPLE_VIDEO, std::vector<BYTE>(100, 0));
        // Sound to a recorder without sound is refused.
        Feed(rec, WMV_SAMPLE_AUDIO, ToneBlock(0));
        QVLiveRec_DestroyRecorder(&rec);
        const WmvFileInfo file = ProbeWmvFile(path);
        ASSERT_EQ(file.streams.size(), 1u);
        ASSERT_EQ(static_cast<int>(file.lumaPictures.size()), frames);
        for (int i = 0; i < frames; ++i)
            EXPECT_GT(PlanePsnr(file.lumaPictures[static_cast<size_t>(i)], ReferenceLuma(w, h, i)), 28.0) << i;
    }

    ST_WMV_RECORD_PARAM none = MakeParam(Path("none.wmv"), w, h, BI_RGB, 24);
    none.bRecordAudio = none.bRecordVideo = 0;
    EXPECT_EQ(QVLiveRec_CreateRecorder(&none), nullptr);
    EXPECT_EQ(QVLiveRec_CreateRecorder(nullptr), nullptr);
    const ST_WMV_RECORD_PARAM noFolder = MakeParam(Path("missing/x.wmv"), w, h, BI_RGB, 24);
    EXPECT_EQ(QVLiveRec_CreateRecorder(&noFolder), nullptr);
    QVLIVEREC_HANDLE null = nullptr;
    EXPECT_EQ(QVLiveRec_DestroyRecorder(&null), 0);
    EXPECT_EQ(QVLiveRec_WriteSample(nullptr, WMV_SAMPLE_VIDEO, "x", 1), 0);
}

// Destroying the recorder while another thread keeps writing pictures and sound ends
// the file properly.
TEST_F(LiveRecorderTest, DestroyWhileSamplesArrive)
{
    qv::SetDefaultClock(nullptr);
    const int w = 176, h = 144;
    const std::string path = Path("busy.wmv");
    const ST_WMV_RECORD_PARAM param = MakeParam(path, w, h, BI_RGB, 32);
    QVLIVEREC_HANDLE rec = QVLiveRec_CreateRecorder(&param);
    ASSERT_NE(rec, nullptr);
    auto* recorder = static_cast<CLiveRecorder*>(rec);
    std::atomic<bool> run{true};
    std::thread writer([&] {
        for (int i = 0; run; ++i) {
            const std::vector<BYTE> picture = MakePicture(BI_RGB, 32, w, h, i);
            const std::vector<BYTE> sound = ToneBlock(i);
            QVLiveRec_WriteSample(rec, WMV_SAMPLE_VIDEO, picture.data(), static_cast<DWORD>(picture.size()));
            QVLiveRec_WriteSample(rec, WMV_SAMPLE_AUDIO, sound.data(), static_cast<DWORD>(sound.size()));
        }
    });
    ASSERT_TRUE(recorder->WaitSamplesTaken(40, 20000));
    recorder->Close();
    run = false;
    writer.join();
    QVLiveRec_DestroyRecorder(&rec);
    const WmvFileInfo file = ProbeWmvFile(path);
    ASSERT_TRUE(file.opened);
    ASSERT_EQ(file.streams.size(), 2u);
    EXPECT_GT(file.lumaPictures.size(), 5u);
}

// Pictures handed over just before the close are in the file, whether or not the
// recorder's thread had reached them.
TEST_F(LiveRecorderTest, SamplesQueuedBeforeTheCloseAreWritten)
{
    qv::SetDefaultClock(nullptr);
    const int w = 176, h = 144;
    for (int round = 0; round < 5; ++round) {
        const std::string path = Path(("close" + std::to_string(round) + ".wmv").c_str());
        ST_WMV_RECORD_PARAM param = MakeParam(path, w, h, BI_RGB, 32);
        param.bRecordAudio = 0;
        QVLIVEREC_HANDLE rec = QVLiveRec_CreateRecorder(&param);
        ASSERT_NE(rec, nullptr);
        for (int i = 0; i < 2; ++i) {
            const std::vector<BYTE> picture = MakePicture(BI_RGB, 32, w, h, i);
            QVLiveRec_WriteSample(rec, WMV_SAMPLE_VIDEO, picture.data(), static_cast<DWORD>(picture.size()));
        }
        QVLiveRec_DestroyRecorder(&rec);
        const WmvFileInfo file = ProbeWmvFile(path);
        ASSERT_TRUE(file.opened) << round;
        EXPECT_EQ(file.lumaPictures.size(), 2u) << round;
    }
}

}  // namespace

// The recorder's queue holds two samples: a third finds no buffer at once, a stop wakes
// a waiting writer, and a buffer grows for a larger sample without keeping old bytes.
TEST(QBufPool, TwoBuffersThenNoneAndStopWakesTheWriter)
{
    CQBufPool pool(2, 16);
    CPoolBuffer* a = pool.GetFreeBuffer(0);
    CPoolBuffer* b = pool.GetFreeBuffer(0);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(pool.GetFreeBuffer(0), nullptr);
    ASSERT_NE(a->GetWriteBuffer(64), nullptr);
    EXPECT_EQ(a->Capacity(), 64u);
    EXPECT_TRUE(pool.AddBusyBuffer(a));
    EXPECT_EQ(pool.GetBusyBuffer(0), a);
    EXPECT_FALSE(pool.AddBusyBuffer(nullptr));

    std::atomic<bool> woke{false};
    std::thread writer([&] {
        EXPECT_EQ(pool.GetBusyBuffer(qv::kInfinite), nullptr);
        woke = true;
    });
    pool.SetStop();
    writer.join();
    EXPECT_TRUE(woke);
    pool.AddFreeBuffer(a);
    EXPECT_EQ(pool.GetFreeBuffer(0), nullptr);  // stopped: every wait gives nothing
    pool.ResetStop();
    EXPECT_EQ(pool.GetFreeBuffer(0), a);
}
