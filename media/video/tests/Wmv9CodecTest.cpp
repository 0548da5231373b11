// The type-1 codec: settings defaults and their mapping onto x264, the encoder's output
// buffer rule, set-up results, the 'I'/'P' framing with the parameter sets as private
// data, output capacities, and the decoder's handling of key frames, private data and
// malformed frames from peers.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "media/video/PixelFormatCode.h"
#include "media/video/tests/TestPattern.h"
#include "media/video/Wmv9Codec.h"
#include "media/video/Wmv9Decoder.h"
#include "media/video/Wmv9Encoder.h"

namespace {

// The block is zero-initialised, so every field not set here (bit rate, windows, quality, profile,
// complexity, interlacing) is 0 and left to the encoder's defaults.
ST_WMV9_ENC_PARAM Settings(int w, int h, int format = WMV9_FMT_I420)
{
    ST_WMV9_ENC_PARAM p{};
    p.nMode = WMV9_MODE_VBR_QUALITY;
    p.nInputFormat = format;
    p.nWidth = w;
    p.nHeight = h;
    p.dFrameRate = 15;
    p.nKeyDistanceMs = 1000;
    return p;
}

// Objects from WMV9_CreateEncoder and WMV9_CreateDecoder are released through the matching destroy
// functions when the Encoder and Decoder aliases go out of scope.
struct EncoderDeleter {
    void operator()(CWmv9Encoder* e) const { WMV9_DestroyEncoder(e); }
};
struct DecoderDeleter {
    void operator()(CWmv9Decoder* d) const { WMV9_DestroyDecoder(d); }
};
using Encoder = std::unique_ptr<CWmv9Encoder, EncoderDeleter>;
using Decoder = std::unique_ptr<CWmv9Decoder, DecoderDeleter>;

Encoder MakeEncoder(const ST_WMV9_ENC_PARAM& p)
{
    return Encoder(WMV9_CreateEncoder(&p));
}

// Encodes frames 0..count-1 of the test picture; each compressed frame.
std::vector<std::vector<BYTE>> EncodeFrames(CWmv9Encoder* e, int w, int h, int count, int first = 0)
{
    std::vector<std::vector<BYTE>> frames;
    std::vector<BYTE> out(static_cast<size_t>(w) * h * 3);
    // first offsets the picture numbers, so a run can carry frames numbered first..first+count-1.
    for (int n = first; n < first + count; ++n) {
        const std::vector<BYTE> in = testpattern::MakeI420(w, h, n);
        // length is in/out: it goes in as the buffer's capacity and comes back as the bytes
        // written, which trims the copy below.
        unsigned length = static_cast<unsigned>(out.size());
        const int r = WMV9_Encode(e, in.data(), static_cast<int>(in.size()), out.data(), &length, 0);
        EXPECT_NE(r, WMV9_NOTHING) << "frame " << n;
        frames.emplace_back(out.begin(), out.begin() + length);
    }
    return frames;
}

TEST(Wmv9Encoder, AllZeroSettingsTakeTheDefaults)
{
    Encoder e = MakeEncoder([] {
        ST_WMV9_ENC_PARAM p = Settings(176, 144);
        // With the key distance also zeroed, only mode, format, size and frame rate are set.
        p.nKeyDistanceMs = 0;
        return p;
    }());
    ASSERT_TRUE(e);
    const ST_WMV9_ENC_PARAM& s = e->Settings();
    // The defaults are 300000 bits/s, a key every 8000 ms, 5000 ms windows, a peak of three times
    // the bit rate, and quality 80.
    EXPECT_EQ(s.nBitRate, 300000);
    EXPECT_EQ(s.nKeyDistanceMs, 8000);
    EXPECT_EQ(s.nBufferWindowMs, 5000);
    EXPECT_EQ(s.nPeakBitRate, 900000);
    EXPECT_EQ(s.nPeakWindowMs, 5000);
    EXPECT_EQ(s.nQuality, 80);
    EXPECT_EQ(e->EncodeSettings().gop, 120);  // 8 s at 15 frames/s
}

TEST(Wmv9Encoder, OutputBufferIsThreeBytesPerRoundedPixelWithAFloor)
{
    struct Row {
        int w, h;
        size_t bytes;
    };
    // Each dimension rounds up to a multiple of 16, and the product times 3 has a floor of 32768.
    // For example, 170x120 becomes 176x128, giving 67584. 64x64 gives 12288 and 100x50 (as 112x64)
    // gives 21504, both raised to 32768. 176x144 and 640x480 need no rounding.
    for (const Row& r :
         {Row{176, 144, 76032}, Row{64, 64, 32768}, Row{100, 50, 32768}, Row{640, 480, 921600}, Row{170, 120, 67584}}) {
        SCOPED_TRACE(r.w);
        Encoder e = MakeEncoder(Settings(r.w, r.h));
        ASSERT_TRUE(e);
        EXPECT_EQ(e->OutputBufferSize(), r.bytes);
    }
}

TEST(Wmv9Encoder, SetUpResults)
{
    struct Row {
        const char* name;
        // change alters one field of otherwise acceptable settings.
        void (*change)(ST_WMV9_ENC_PARAM&);
        std::uint32_t result;
    };
    // These settings are refused with the listed result: format codes 7 and 14, profile 3,
    // interlacing with either format, mode 5, complexity 5, a zero frame rate and an odd width.
    // Mode 4 is still accepted.
    const Row rows[] = {
        {"input format 7", [](ST_WMV9_ENC_PARAM& p) { p.nInputFormat = 7; }, WMV9_E_INPUT_FORMAT},
        {"input format 14", [](ST_WMV9_ENC_PARAM& p) { p.nInputFormat = 14; }, WMV9_E_INPUT_FORMAT},
        {"profile 3", [](ST_WMV9_ENC_PARAM& p) { p.nProfile = 3; }, WMV9_E_PROFILE},
        {"interlaced I420", [](ST_WMV9_ENC_PARAM& p) { p.bInterlaced = 1; }, WMV9_E_INTERLACED},
        {"interlaced YUY2",
         [](ST_WMV9_ENC_PARAM& p) {
             p.bInterlaced = 1;
             p.nInputFormat = WMV9_FMT_YUY2;
         },
         WMV9_E_INTERLACED},
        {"mode 5", [](ST_WMV9_ENC_PARAM& p) { p.nMode = 5; }, WMV9_E_VBRENABLED},
        {"complexity 5", [](ST_WMV9_ENC_PARAM& p) { p.nComplexity = 5; }, WMV9_E_COMPLEXITY},
        {"no frame rate", [](ST_WMV9_ENC_PARAM& p) { p.dFrameRate = 0; }, WMV9_E_INPUT_FORMAT},
        {"odd width", [](ST_WMV9_ENC_PARAM& p) { p.nWidth = 175; }, WMV9_E_INPUT_FORMAT},
        {"every mode works", [](ST_WMV9_ENC_PARAM& p) { p.nMode = 4; }, WMV9_S_OK},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        ST_WMV9_ENC_PARAM p = Settings(176, 144);
        r.change(p);
        HRESULT hr = 0;
        // Create reports the set-up result through hr and returns an object only when that result
        // is WMV9_S_OK.
        std::unique_ptr<CWmv9Encoder> e(CWmv9Encoder::Create(p, &hr));
        EXPECT_EQ(static_cast<std::uint32_t>(hr), r.result);
        EXPECT_EQ(e != nullptr, r.result == WMV9_S_OK);
    }
    // A null settings block yields no encoder.
    EXPECT_EQ(WMV9_CreateEncoder(nullptr), nullptr);
}

TEST(Wmv9Encoder, MapsTheSettingsBlockOntoX264)
{
    struct Row {
        const char* name;
        int mode, profile, complexity, keyMs;
        const char *preset, *profileName;
        int bitRate, maxRate, bufferSize, gop;
        bool crf;
    };
    // The mode picks rate control. Modes 0 and 1 use a constant rate with maxRate equal to
    // bitRate, 2 uses CRF with no rates, 3 sets only bitRate, and 4 caps at the peak. Buffer size
    // is rate times window: 400000 * 5000 ms = 2000000, and 700000 * 2000 ms = 1400000. Complexity
    // 0..4 selects ultrafast..fast, and profiles 0, 1 and 2 give main, baseline and high.
    const Row rows[] = {
        {"one-pass CBR", 0, 0, 0, 1000, "ultrafast", "main", 400000, 400000, 2000000, 15, false},
        {"two-pass CBR as one pass", 1, 1, 1, 2000, "superfast", "baseline", 400000, 400000, 2000000, 30, false},
        {"VBR by quality", 2, 2, 2, 500, "veryfast", "high", 0, 0, 0, 8, true},
        {"two-pass VBR", 3, 0, 3, 1000, "faster", "main", 400000, 0, 0, 15, false},
        {"VBR with peaks", 4, 0, 4, 1000, "fast", "main", 400000, 700000, 1400000, 15, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        ST_WMV9_ENC_PARAM p = Settings(320, 240);
        p.nMode = r.mode;
        p.nProfile = r.profile;
        p.nComplexity = r.complexity;
        p.nKeyDistanceMs = r.keyMs;
        p.nBitRate = 400000;
        p.nPeakBitRate = 700000;
        p.nPeakWindowMs = 2000;
        // The defaults are filled in before mapping because Settings leaves the buffer window at
        // 0. The CBR buffer sizes depend on its 5000 ms default.
        ApplyWmv9Defaults(&p);
        AvEncodeSettings s;
        ASSERT_EQ(CWmv9Encoder::MapSettings(p, &s), WMV9_S_OK);
        EXPECT_EQ(s.codec, "libx264");
        EXPECT_EQ(s.tune, "zerolatency");
        EXPECT_EQ(s.preset, r.preset);
        EXPECT_EQ(s.profile, r.profileName);
        EXPECT_EQ(s.bitRate, r.bitRate);
        EXPECT_EQ(s.maxRate, r.maxRate);
        EXPECT_EQ(s.bufferSize, r.bufferSize);
        // gop is the key distance in frames at 15 fps: 1000 ms gives 15, 2000 gives 30, and 500
        // gives 7.5, rounded to 8.
        EXPECT_EQ(s.gop, r.gop);
        // A non-negative crf marks quality-based rate control, which only mode 2 uses.
        EXPECT_EQ(s.crf >= 0, r.crf);
        EXPECT_TRUE(s.globalHeader);
    }
}

TEST(Wmv9Encoder, KeyFramesCarryTheParameterSetsAndDeltaFramesThePictureOnly)
{
    Encoder e = MakeEncoder(Settings(160, 120));
    ASSERT_TRUE(e);
    const std::vector<BYTE>& priv = e->PrivateData();
    // The private data must hold at least the 4-byte start code, the NAL header byte and some
    // payload.
    ASSERT_GE(priv.size(), 8u);
    // Annex B: a start code, then the sequence parameter set (NAL type 7) first.
    EXPECT_EQ(std::vector<BYTE>(priv.begin(), priv.begin() + 4), (std::vector<BYTE>{0, 0, 0, 1}));
    // The low five bits of the byte after the start code give the NAL unit type.
    EXPECT_EQ(priv[4] & 0x1F, 7);
    const auto frames = EncodeFrames(e.get(), 160, 120, 16);
    for (size_t n = 0; n < frames.size(); ++n) {
        SCOPED_TRACE(n);
        const std::vector<BYTE>& f = frames[n];
        // At 15 fps with a 1000 ms key distance, frames 0 and 15 are keys. A key frame holds 'I',
        // a 4-byte little-endian length L, the L bytes of private data, then the picture.
        if (n % 15 == 0) {
            ASSERT_EQ(f[0], 'I');
            const std::uint32_t L = f[1] | f[2] << 8 | f[3] << 16 | static_cast<std::uint32_t>(f[4]) << 24;
            ASSERT_EQ(L, priv.size());
            EXPECT_TRUE(std::equal(priv.begin(), priv.end(), f.begin() + 5));
            EXPECT_GT(f.size(), 5 + L);
        } else {
            ASSERT_EQ(f[0], 'P');
            // A delta frame has no length field: picture data follows the 'P' directly, and its
            // first three bytes are zero.
            EXPECT_EQ(std::vector<BYTE>(f.begin() + 1, f.begin() + 4), (std::vector<BYTE>{0, 0, 0}));
        }
    }
}

TEST(Wmv9Encoder, CleanPointAsksForAKeyFrame)
{
    Encoder e = MakeEncoder(Settings(160, 120));
    EncodeFrames(e.get(), 160, 120, 3);
    const std::vector<BYTE> in = testpattern::MakeI420(160, 120, 3);
    std::vector<BYTE> out(100000);
    unsigned length = static_cast<unsigned>(out.size());
    // The last argument 1 forces a key at frame 3, which the 15-frame key distance would not
    // produce.
    EXPECT_EQ(WMV9_Encode(e.get(), in.data(), static_cast<int>(in.size()), out.data(), &length, 1), WMV9_KEY_FRAME);
}

TEST(Wmv9Encoder, TooSmallAnOutputWritesNothing)
{
    Encoder e = MakeEncoder(Settings(160, 120));
    const std::vector<BYTE> in = testpattern::MakeI420(160, 120, 0);
    std::vector<BYTE> out(40, 0xAB);
    unsigned length = static_cast<unsigned>(out.size());
    EXPECT_EQ(WMV9_Encode(e.get(), in.data(), static_cast<int>(in.size()), out.data(), &length, 0), WMV9_NOTHING);
    // On refusal, length stays at the capacity and the buffer keeps its 0xAB fill.
    EXPECT_EQ(length, out.size());
    EXPECT_EQ(out, std::vector<BYTE>(40, 0xAB));
    // A frame shorter than its format is refused too.
    length = 100000;
    std::vector<BYTE> big(100000);
    // An input one byte shorter than 160*120*3/2 is refused even with ample output room.
    EXPECT_EQ(WMV9_Encode(e.get(), in.data(), static_cast<int>(in.size()) - 1, big.data(), &length, 0), WMV9_NOTHING);
}

class Wmv9Decode : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_encoder = MakeEncoder(Settings(160, 120));
        // All frames come from one encoder, so both key frames carry the same private data.
        m_frames = EncodeFrames(m_encoder.get(), 160, 120, 17);  // keys at 0 and 15
        ST_WMV9_DEC_PARAM d{};
        d.nWidth = 160;
        d.nHeight = 120;
        d.nOutputFormat = WMV9_FMT_I420;
        m_decoder.reset(WMV9_CreateDecoder(&d));
        // One I420 picture takes 160*120*3/2 = 28800 bytes.
        m_picture.resize(160 * 120 * 3 / 2);
    }
    int Decode(const std::vector<BYTE>& frame, unsigned capacity = 160 * 120 * 3 / 2)
    {
        unsigned length = capacity;
        // length goes in as the capacity, so a small capacity makes the decode fail.
        return WMV9_Decode(m_decoder.get(), frame.data(), static_cast<int>(frame.size()), m_picture.data(), &length);
    }

    Encoder m_encoder;
    Decoder m_decoder;
    std::vector<std::vector<BYTE>> m_frames;
    std::vector<BYTE> m_picture;
};

TEST_F(Wmv9Decode, KeyThenDeltaFramesDecodeWithTheirResults)
{
    // Until a key frame has set up the decoder, delta frames decode to nothing.
    EXPECT_EQ(Decode(m_frames[1]), WMV9_NOTHING) << "a delta frame before the first key frame";
    EXPECT_EQ(Decode(m_frames[0]), WMV9_KEY_FRAME);
    // ReadNumber recovers the frame number drawn into the test picture, which shows which frame
    // was decoded last.
    EXPECT_EQ(testpattern::ReadNumber(m_picture.data(), 160, 160), 0);
    for (int n = 1; n < 15; ++n)
        ASSERT_EQ(Decode(m_frames[n]), WMV9_DELTA_FRAME) << n;
    EXPECT_EQ(testpattern::ReadNumber(m_picture.data(), 160, 160), 14);
    EXPECT_EQ(Decode(m_frames[15]), WMV9_KEY_FRAME);
    EXPECT_EQ(m_decoder->DecodersCreated(), 1) << "same private data: the decoder is kept";
    // 100 bytes cannot hold the 28800-byte picture.
    EXPECT_EQ(Decode(m_frames[16], 100), WMV9_NOTHING) << "too small an output";
}

TEST_F(Wmv9Decode, OtherPrivateDataRecreatesTheDecoder)
{
    ASSERT_EQ(Decode(m_frames[0]), WMV9_KEY_FRAME);
    ST_WMV9_ENC_PARAM p = Settings(160, 120);
    p.nComplexity = 2;  // CABAC on: other parameter sets
    Encoder other(WMV9_CreateEncoder(&p));
    // Frames 40 and 41 come from the second encoder, so the decoded number shows the delta frame
    // used the new decoder.
    const auto frames = EncodeFrames(other.get(), 160, 120, 2, 40);
    ASSERT_NE(other->PrivateData(), m_encoder->PrivateData());
    EXPECT_EQ(Decode(frames[0]), WMV9_KEY_FRAME);
    EXPECT_EQ(m_decoder->DecodersCreated(), 2);
    EXPECT_EQ(Decode(frames[1]), WMV9_DELTA_FRAME);
    EXPECT_EQ(testpattern::ReadNumber(m_picture.data(), 160, 160), 41);
}

TEST_F(Wmv9Decode, MalformedFramesGiveNothing)
{
    const std::vector<BYTE>& key = m_frames[0];
    const std::uint32_t L = static_cast<std::uint32_t>(m_encoder->PrivateData().size());
    // withL overwrites bytes 1..4, the little-endian length field, and keeps the rest of the key
    // frame.
    auto withL = [&](std::uint32_t l) {
        std::vector<BYTE> f = key;
        for (int i = 0; i < 4; ++i)
            f[1 + i] = static_cast<BYTE>(l >> (8 * i));
        return f;
    };
    struct Case {
        const char* name;
        std::vector<BYTE> frame;
    };
    // An L of key.size() - 4 puts the end of the private data, 5 + L, one byte past the frame.
    const Case cases[] = {
        {"empty", {}},
        {"one byte 'I'", {'I'}},
        {"key header only", std::vector<BYTE>(key.begin(), key.begin() + 5)},
        {"private data only", std::vector<BYTE>(key.begin(), key.begin() + 5 + L)},
        {"L one past the frame", withL(static_cast<std::uint32_t>(key.size() - 4))},
        {"L far past the frame", withL(0xFFFFFFF0u)},
        {"unknown mark",
         [&] {
             std::vector<BYTE> f = key;
             f[0] = 'B';
             return f;
         }()},
        {"'P' alone", {'P'}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        unsigned length = static_cast<unsigned>(m_picture.size());
        // An empty frame is passed as a null pointer with size 0.
        EXPECT_EQ(WMV9_Decode(m_decoder.get(), c.frame.empty() ? nullptr : c.frame.data(),
                              static_cast<int>(c.frame.size()), m_picture.data(), &length),
                  WMV9_NOTHING);
    }
    // Still decodes a good key frame afterwards.
    EXPECT_EQ(Decode(key), WMV9_KEY_FRAME);
}

TEST(Wmv9Decoder, OutputFormatsByCode)
{
    Encoder e = MakeEncoder(Settings(160, 120));
    const auto frames = EncodeFrames(e.get(), 160, 120, 1, 9);
    struct Row {
        int code;
        int bytes;  // 0: refused
    };
    for (const Row& r :
         {Row{0, 160 * 120 * 3}, Row{WMV9_FMT_RGB32, 160 * 120 * 4}, Row{WMV9_FMT_RGB565, 160 * 120 * 2},
          Row{WMV9_FMT_YUY2, 160 * 120 * 2}, Row{WMV9_FMT_YV12, 160 * 120 * 3 / 2}, Row{7, 0}, Row{42, 0}}) {
        SCOPED_TRACE(r.code);
        // The fields in order are width, height, frame rate, output format code and a final 0.
        ST_WMV9_DEC_PARAM d{160, 120, 15.0, r.code, 0};
        Decoder dec(WMV9_CreateDecoder(&d));
        // The buffer has room for 4 bytes per pixel, the largest output here.
        std::vector<BYTE> out(160 * 120 * 4);
        unsigned length = static_cast<unsigned>(out.size());
        const int result =
            WMV9_Decode(dec.get(), frames[0].data(), static_cast<int>(frames[0].size()), out.data(), &length);
        // Code 0 yields 3 bytes per pixel. Codes 7 and 42 fail set-up, so decoding gives nothing
        // and LastSetupResult reports WMV9_E_OUTPUT_FORMAT.
        EXPECT_EQ(result, r.bytes ? WMV9_KEY_FRAME : WMV9_NOTHING);
        if (r.bytes) {
            EXPECT_EQ(length, static_cast<unsigned>(r.bytes));
        } else {
            EXPECT_EQ(static_cast<std::uint32_t>(dec->LastSetupResult()), WMV9_E_OUTPUT_FORMAT);
        }
    }
}

}  // namespace
