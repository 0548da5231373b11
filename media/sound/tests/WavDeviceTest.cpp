// The WAV-file and null devices: a file played as the microphone comes out of the
// capture device, what the player plays lands in a file other tools read, and the
// parser's handling of the files it may be given.

#include <gtest/gtest.h>

#include <algorithm>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>

#include "media/sound/AudioCapture.h"
#include "media/sound/AudioPlayer.h"
#include "media/sound/NullSoundBackend.h"
#include "media/sound/WavFile.h"
#include "media/sound/WavSoundBackend.h"
#include "media/sound/tests/EngineBlocks.h"
#include "media/sound/tests/Tone.h"

namespace {

namespace fs = std::filesystem;

struct TempDir {
    fs::path path;
    TempDir()
    {
        std::string pattern = (fs::temp_directory_path() / "qvsoundXXXXXX").string();
        // mkdtemp replaces the XXXXXX in the buffer itself and returns it, so the pattern string
        // must be a writable copy.
        path = mkdtemp(pattern.data());
    }
    // This removes the directory and everything the test wrote in it, including the .raw file
    // SoxRead leaves beside the WAV.
    ~TempDir() { fs::remove_all(path); }
};

std::vector<short> WriteToneFile(const fs::path& file, int rate, int samples)
{
    std::vector<short> tone = MakeTone(rate, 440.0, samples);
    CWavWriter writer;
    std::string error;
    // EXPECT rather than ASSERT: a failed open is recorded, and the tone is still returned to the
    // caller.
    EXPECT_TRUE(writer.Open(file.string(), rate, error)) << error;
    writer.Write(tone.data(), static_cast<int>(tone.size()));
    return tone;
}

// What sox reads from a file: its rate and its samples as 16-bit mono.
bool SoxRead(const fs::path& file, int& rate, std::vector<short>& samples)
{
    // `sox --i -r` prints the file's sample rate as one number, which fscanf reads from the pipe.
    const std::string info = "sox --i -r '" + file.string() + "'";
    std::FILE* pipe = popen(info.c_str(), "r");
    if (pipe == nullptr || std::fscanf(pipe, "%d", &rate) != 1) {
        if (pipe)
            pclose(pipe);
        return false;
    }
    pclose(pipe);
    const fs::path raw = file.string() + ".raw";
    const std::string convert = "sox '" + file.string() + "' -t raw -e signed -b 16 -c 1 '" + raw.string() + "'";
    if (std::system(convert.c_str()) != 0)
        return false;
    std::ifstream in(raw, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // An odd trailing byte is dropped. Each pair of bytes is copied in as one 16-bit sample.
    samples.resize(bytes.size() / 2);
    std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
    return true;
}

TEST(WavDeviceTest, CaptureDeliversTheFileInEngineFormat)
{
    TempDir dir;
    const fs::path input = dir.path / "in.wav";
    // The file at the engine rate: it goes up to 48 kHz in the device and back down at the edge.
    const std::vector<short> tone = WriteToneFile(input, 16000, 16000);
    CWavSoundBackend backend(input.string(), "", false);
    ASSERT_EQ(backend.CaptureDevices().size(), 1u);
    EXPECT_TRUE(backend.PlaybackDevices().empty());

    EngineBlocks engine;
    CAudioCapture capture(&backend);
    capture.SetCallback(&engine, &EngineBlocks::OnCaptured);
    const WAVEFORMATEX format;
    // 640 is the block size. Judging by the null-device test, a block is 320 samples, which is 20
    // ms at 16 kHz.
    ASSERT_TRUE(capture.StartCapture(0, &format, 640));
    // This waits for the whole tone plus one more block.
    ASSERT_TRUE(engine.WaitCaptured(tone.size() + 640));
    capture.Stop();
    EXPECT_FALSE(capture.Failed());
    std::lock_guard<std::mutex> guard(engine.lock);
    // Samples 1000 to 12999 are compared, leaving both ends of the second out. A device-path delay
    // of up to 200 samples (12.5 ms) is allowed.
    EXPECT_GT(BestMatchDb(tone, engine.got, 1000, 12000, 200), 30.0);
}

TEST(WavDeviceTest, PlayerWritesAFileOtherToolsRead)
{
    TempDir dir;
    const fs::path output = dir.path / "out.wav";
    CWavSoundBackend backend("", output.string(), false);
    EngineBlocks engine;
    // Half a second: 8000 samples at 16 kHz.
    engine.source = MakeTone(16000, 440.0, 8000);
    {
        CAudioPlayer player(&backend);
        const WAVEFORMATEX format;
        ASSERT_TRUE(player.Start(0, &format, 640));
        player.SetCallback(&EngineBlocks::OnPlayed, &engine);
        ASSERT_TRUE(engine.WaitPlayedOut());
        player.Stop();
        EXPECT_FALSE(player.Failed());
    }
    int rate = 0;
    std::vector<short> written;
    ASSERT_TRUE(SoxRead(output, rate, written));
    EXPECT_EQ(rate, 48000);
    // At least the silence that starts playback and the whole tone, converted up.
    ASSERT_GE(written.size(), CAudioPlayer::kQueuedBlocks * 960u + 3u * engine.source.size());
    const std::vector<short> want = Convert(engine.source, 16000, 48000);
    // The unpaced device may play more silence before the callback is set than the queue
    // holds: the tone is found after however much silence there is.
    const auto silence = std::find_if(written.begin(), written.end(), [](short v) { return v != 0; }) - written.begin();
    // The copy starts 1000 samples before the first nonzero one (or at 0), so the start of the
    // tone stays inside played.
    const std::vector<short> played(written.begin() + std::max<long>(silence - 1000, 0), written.end());
    // This compares converted samples 3000 to 20999 of the 24000, allowing a shift of up to 2000
    // samples either way.
    EXPECT_GT(BestMatchDb(want, played, 3000, 18000, 2000), 30.0);
    // Our own reader agrees with sox.
    WavData ours;
    std::string error;
    ASSERT_TRUE(ReadWavFile(output.string(), ours, error)) << error;
    EXPECT_EQ(ours.rate, 48000);
    // The reader must match sox sample for sample.
    EXPECT_EQ(ours.samples, written);
}

TEST(WavDeviceTest, NullDevicesGiveSilenceAtRealTimePace)
{
    CNullSoundBackend backend;
    ASSERT_EQ(backend.CaptureDevices().size(), 1u);
    ASSERT_EQ(backend.PlaybackDevices().size(), 1u);
    EngineBlocks engine;
    CAudioCapture capture(&backend);
    capture.SetCallback(&engine, &EngineBlocks::OnCaptured);
    const WAVEFORMATEX format;
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(capture.StartCapture(0, &format, 640));
    ASSERT_TRUE(engine.WaitCaptured(5 * 320));
    // Five blocks cannot come sooner than four block times after the first.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(80));
    capture.Stop();
    std::lock_guard<std::mutex> guard(engine.lock);
    for (short s : engine.got)
        ASSERT_EQ(s, 0);
    CAudioPlayer player(&backend);
    // This only checks that the null playback device starts and stops without failing.
    EXPECT_TRUE(player.Start(0, &format, 640));
    player.Stop();
    EXPECT_FALSE(player.Failed());
}

TEST(WavDeviceTest, ParserTakesWhatPlayersWriteAndRefusesTheRest)
{
    // Values are stored low byte first, as RIFF requires.
    auto le16 = [](std::vector<std::uint8_t>& v, int x) {
        v.push_back(static_cast<std::uint8_t>(x));
        v.push_back(static_cast<std::uint8_t>(x >> 8));
    };
    auto le32 = [&](std::vector<std::uint8_t>& v, std::uint32_t x) {
        le16(v, static_cast<int>(x & 0xffff));
        le16(v, static_cast<int>(x >> 16));
    };
    auto make = [&](int channels, int bits, std::vector<short> data, bool listChunk, std::uint32_t dataSize) {
        // The RIFF size stays 0 in every built file, and the cases marked ok still expect success.
        std::vector<std::uint8_t> v = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'};
        if (listChunk) {
            // A chunk with an odd size is followed by one pad byte. Here 3 bytes of data plus the
            // pad make 12 bytes with the header.
            v.insert(v.end(), {'L', 'I', 'S', 'T', 3, 0, 0, 0, 'a', 'b', 'c', 0});  // odd: padded
        }
        v.insert(v.end(), {'f', 'm', 't', ' ', 16, 0, 0, 0});
        le16(v, 1);
        le16(v, channels);
        le32(v, 16000);
        // The byte rate is rate × block align. For 16-bit stereo that is 16000 × 4.
        le32(v, 16000u * static_cast<std::uint32_t>(channels * bits / 8));
        le16(v, channels * bits / 8);
        le16(v, bits);
        v.insert(v.end(), {'d', 'a', 't', 'a'});
        le32(v, dataSize);
        for (short s : data)
            le16(v, s);
        return v;
    };
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
        bool ok;
        std::vector<short> samples;
    };
    const std::vector<Case> cases = {
        {"mono", make(1, 16, {1, -2, 300}, false, 6), true, {1, -2, 300}},
        {"stereo is mixed", make(2, 16, {100, 300, -8, -4}, true, 8), true, {200, -6}},
        {"size of a file still written", make(1, 16, {5, 6}, false, 0xFFFFFFFFu), true, {5, 6}},
        {"data shorter than said", make(1, 16, {5, 6, 7}, false, 100), true, {5, 6, 7}},
        {"8-bit", make(1, 8, {}, false, 0), false, {}},
        {"three channels", make(3, 16, {}, false, 0), false, {}},
        {"not RIFF", {'R', 'I', 'F', 'X', 0, 0, 0, 0, 'W', 'A', 'V', 'E'}, false, {}},
        {"cut in the format",
         [&] {
             std::vector<std::uint8_t> v = make(1, 16, {}, false, 0);
             // 12 bytes of RIFF header plus 8 of fmt header leave only 6 of the 16 fmt body bytes.
             v.resize(26);
             return v;
         }(),
         false,
         {}},
        {"odd last chunk without its pad byte",
         [&] {
             std::vector<std::uint8_t> v = make(1, 16, {}, false, 0);
             // At 36 bytes the file ends just after the fmt body. The data chunk is gone, and a
             // 3-byte LIST chunk follows with no pad byte.
             v.resize(36);
             v.insert(v.end(), {'L', 'I', 'S', 'T', 3, 0, 0, 0, 'a', 'b', 'c'});
             return v;
         }(),
         false,
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WavData wav;
        std::string error;
        // On a mismatch the parser's message is printed, and SCOPED_TRACE names the case.
        EXPECT_EQ(ParseWav(c.bytes.data(), c.bytes.size(), wav, error), c.ok) << error;
        if (c.ok) {
            EXPECT_EQ(wav.rate, 16000);
            EXPECT_EQ(wav.samples, c.samples);
        } else {
            // Every refusal must come with a message.
            EXPECT_FALSE(error.empty());
        }
    }
}

}  // namespace
