// The encoder table, the factories, and how the wrappers turn the encoder parameters
// into codec settings; the video-engine log lines of refused starts.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "media/video/VideoCodecFactory.h"
#include "media/video/VideoEncoderMpeg4RF.h"
#include "media/video/VideoEncoderWMV9.h"
#include "media/video/VideoLog.h"
#include "media/video/PixelFormatCode.h"
#include "media/video/tests/EncodedClip.h"

namespace {

// The table has four rows. The two MPEG4 rows report type 2 and the two H264 rows report type 1.
// GetName copies the name and returns its length.
TEST(VideoEncoderTable, RowsNamesAndTypes)
{
    EXPECT_EQ(VIDEO_Encode_GetCount(), 4);
    const char* names[] = {"MPEG4 VBR", "MPEG4 CBR", "H264 VBR", "H264 CBR"};
    const int types[] = {2, 2, 1, 1};
    char buffer[64];
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(VIDEO_Encode_GetName(i, buffer, sizeof buffer), static_cast<int>(std::string(names[i]).size()));
        EXPECT_STREQ(buffer, names[i]);
        int type = 0;
        EXPECT_EQ(VIDEO_Encode_GetType(i, &type), 1);
        EXPECT_EQ(type, types[i]);
    }
    struct Row {
        int index, size, result;
    };
    // GetName returns 0 for an index outside 0..3, and also when the buffer has no room for the
    // terminator. "H264 VBR" has 8 characters, so a size of 8 gives 0 and a size of 9 gives 8.
    for (const Row& r : {Row{4, 64, 0}, Row{-1, 64, 0}, Row{2, 8, 0}, Row{2, 9, 8}}) {
        // Index and size are packed into one number to identify a failing row: 208 is index 2 with
        // size 8, and -36 is index -1 with size 64.
        SCOPED_TRACE(r.index * 100 + r.size);
        EXPECT_EQ(VIDEO_Encode_GetName(r.index, buffer, r.size), r.result);
    }
    int type = 0;
    // GetType also returns 0 for an index past the last row.
    EXPECT_EQ(VIDEO_Encode_GetType(4, &type), 0);
}

TEST(VideoCodecFactory, RefusedStartsGiveNullAndALogLine)
{
    std::string log;
    VideoEngineLog().SetOutput(TRACE_OUTPUT_DEBUGGER);
    // The sink appends each line that would go to the debugger to log. The test can then search
    // log for the messages that refused starts print.
    VideoEngineLog().SetDebugSink([&](const char* text, std::size_t n) { log.append(text, n); });
    const BITMAPINFOHEADER good = MakeFormat(176, 144, kFourCC_I420, 12);
    const BITMAPINFOHEADER zero = MakeFormat(0, 0, kFourCC_I420, 12);
    const BITMAPINFOHEADER nv12 = MakeFormat(176, 144, kFourCC_NV12, 12);
    const VIDEO_ENCODE_PARAM p = testpattern::ClipParam(15, 15, 80);
    // Codec number 3 gets no encoder from the factory.
    EXPECT_EQ(VIDEO_Encode_StartCompress(3, &good, &p), nullptr);
    // The MPEG-4 wrapper refuses a zero-sized input and logs both its width and height and a
    // "Start Compress Failed" line.
    EXPECT_EQ(VIDEO_Encode_StartCompress(VIDEO_CODEC_MPEG4, &zero, &p), nullptr);
    EXPECT_NE(log.find("CVideoEncoderMpeg4RF::StartCompress biIn.width=0,biIn.height=0,"), std::string::npos) << log;
    EXPECT_NE(log.find("Start Compress Failed "), std::string::npos);
    // Both encoder wrappers refuse NV12 input.
    EXPECT_EQ(VIDEO_Encode_StartCompress(VIDEO_CODEC_MPEG4, &nv12, &p), nullptr);
    EXPECT_EQ(VIDEO_Encode_StartCompress(VIDEO_CODEC_WMV9, &nv12, &p), nullptr);
    VIDEO_ENCODE_PARAM badMode = p;
    // The WMV9 wrapper refuses an EncodeMode of 2, though the same parameters with the default
    // mode are otherwise usable.
    badMode.EncodeMode = 2;
    EXPECT_EQ(VIDEO_Encode_StartCompress(VIDEO_CODEC_WMV9, &good, &badMode), nullptr);
    EXPECT_EQ(VIDEO_Decode_StartDecompress(VIDEO_CODEC_WMV9, &zero), nullptr);
    EXPECT_NE(log.find("CVideoDecoderWMV9::StartDecompress mbiout.biout.width=0, mbiout_biout.height=0"),
              std::string::npos);
    EXPECT_EQ(VIDEO_Decode_StartDecompress(VIDEO_CODEC_MPEG4, &zero), nullptr);
    // Codec 0 has no decoder.
    EXPECT_EQ(VIDEO_Decode_StartDecompress(0, &good), nullptr);

    CVideoEncoder* e = VIDEO_Encode_StartCompress(VIDEO_CODEC_MPEG4, &good, &p);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->GetType(), VIDEO_CODEC_MPEG4);
    // StopCompress takes the pointer's address so it can null the caller's pointer. The second
    // call therefore receives null and does nothing.
    VIDEO_Encode_StopCompress(&e);
    EXPECT_EQ(e, nullptr);
    VIDEO_Encode_StopCompress(&e);  // harmless twice
    // Compress on a null encoder returns FALSE instead of touching the frame.
    EXPECT_EQ(VIDEO_Encode_Compress(nullptr, nullptr), FALSE);
    // The sink lambda holds a reference to the local log string, so it is removed before that
    // string goes out of scope.
    VideoEngineLog().SetDebugSink(nullptr);
}

TEST(VideoEncoderMpeg4RF, ParametersBecomeEncoderSettings)
{
    struct Row {
        const char* name;
        int mode, rate, interval, quality;
        int wantRate, wantInterval, quantiser, bitRate;
    };
    // The quantiser is 31 - q * 29 / 100 in integer maths: quality 80 gives 31 - 23 = 8, 100 gives
    // 2, and 0 gives 31. A zero rate becomes 15, and a zero key interval becomes the frame rate.
    // Constant-rate mode (1) sets the quantiser to 0 and passes the bit rate on.
    const Row rows[] = {
        {"rate 0 means 15 and a key every 15", 0, 0, 30, 80, 15, 15, 31 - 80 * 29 / 100, 0},
        {"interval 0 means one per second", 0, 10, 0, 100, 10, 10, 2, 0},
        {"quality 0 is the coarsest quantiser", 0, 25, 25, 0, 25, 25, 31, 0},
        {"constant rate", 1, 15, 15, 80, 15, 15, 0, 200000},
    };
    const BITMAPINFOHEADER in = MakeFormat(352, 288, kFourCC_YUY2, 16);
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        VIDEO_ENCODE_PARAM p;
        p.EncodeMode = r.mode;
        p.nFrameRate = r.rate;
        p.nKeyFrameInterval = r.interval;
        p.nQuantQuality = r.quality;
        p.nBitRate = 200000;
        AvEncodeSettings s;
        ASSERT_TRUE(CVideoEncoderMpeg4RF::BuildSettings(in, &p, &s));
        // BuildSettings writes the defaulted rate and interval back into the caller's parameters,
        // as well as into the settings.
        EXPECT_EQ(p.nFrameRate, r.wantRate);
        EXPECT_EQ(p.nKeyFrameInterval, r.wantInterval);
        EXPECT_EQ(s.timeBaseDen, r.wantRate);
        EXPECT_EQ(s.gop, r.wantInterval);
        EXPECT_EQ(s.fixedQuant, r.quantiser);
        EXPECT_EQ(s.bitRate, r.bitRate);
        EXPECT_EQ(s.codec, "mpeg4");
    }
    VIDEO_ENCODE_PARAM p;
    AvEncodeSettings s;
    // These three inputs are refused whatever the parameters hold.
    for (DWORD refused : {kFourCC_NV12, kFourCC_YVU9, MakeFourCC('M', 'J', 'P', 'G')}) {
        const BITMAPINFOHEADER f = MakeFormat(352, 288, refused, 12);
        EXPECT_FALSE(CVideoEncoderMpeg4RF::BuildSettings(f, &p, &s));
    }
}

TEST(VideoEncoderWMV9, ParametersBecomeTheSettingsBlock)
{
    struct Row {
        const char* name;
        DWORD compression;
        int bits;
        int mode, rate, interval, complexity;
        int format, wmvMode, keyMs, complexityOut;
    };
    // Key distance in ms is interval * 1000 / rate: 15/15 gives 1000, 50/25 gives 2000 and 5/10
    // gives 500. Complexity is clamped to 0..2, so 7 gives 2 and -3 gives 0. Mode 1 maps to
    // one-pass CBR and mode 0 to VBR by quality.
    const Row rows[] = {
        {"YUY2, variable", kFourCC_YUY2, 16, 0, 15, 15, 1, WMV9_FMT_YUY2, WMV9_MODE_VBR_QUALITY, 1000, 1},
        {"I420, constant", kFourCC_I420, 12, 1, 25, 50, 2, WMV9_FMT_I420, WMV9_MODE_CBR_1PASS, 2000, 2},
        {"RGB 24, rate 0 is 15", BI_RGB, 24, 0, 0, 15, 7, WMV9_FMT_RGB24, WMV9_MODE_VBR_QUALITY, 1000, 2},
        {"RGB 16, complexity below 0", BI_RGB, 16, 0, 10, 5, -3, WMV9_FMT_RGB555, WMV9_MODE_VBR_QUALITY, 500, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        VIDEO_ENCODE_PARAM p;
        p.EncodeMode = r.mode;
        p.nFrameRate = r.rate;
        p.nKeyFrameInterval = r.interval;
        p.nQuality = 80;
        p.nBitRate = 250000;
        p.nComplexity = r.complexity;
        ST_WMV9_ENC_PARAM s;
        ASSERT_TRUE(CVideoEncoderWMV9::BuildSettings(MakeFormat(320, 240, r.compression, r.bits), p, &s));
        EXPECT_EQ(s.nInputFormat, r.format);
        EXPECT_EQ(s.nMode, r.wmvMode);
        EXPECT_EQ(s.nKeyDistanceMs, r.keyMs);
        EXPECT_EQ(s.nComplexity, r.complexityOut);
        EXPECT_EQ(s.nBitRate, 250000);
        // Every row expects a peak of 300000 for the 250000 bit rate.
        EXPECT_EQ(s.nPeakBitRate, 300000);
        EXPECT_EQ(s.nQuality, 80);
        EXPECT_EQ(s.nWidth, 320);
        EXPECT_EQ(s.nHeight, 240);
    }
}

TEST(Wmv9PixelFormatCodes, BothWays)
{
    struct Row {
        DWORD compression;
        int bits, encoderCode, decoderCode;
    };
    // Encoder and decoder codes agree in every row except 16-bit BI_BITFIELDS. Only the decoder
    // maps that one, to 11. NV12 has no code in either direction.
    const Row rows[] = {
        {BI_RGB, 16, 10, 10},     {BI_RGB, 24, 12, 12},     {BI_RGB, 32, 13, 13},     {BI_BITFIELDS, 16, 0, 11},
        {kFourCC_IYUV, 12, 1, 1}, {kFourCC_I420, 12, 2, 2}, {kFourCC_YV12, 12, 3, 3}, {kFourCC_YUY2, 16, 4, 4},
        {kFourCC_YUYV, 16, 5, 5}, {kFourCC_UYVY, 16, 6, 6}, {kFourCC_YVYU, 16, 7, 7}, {kFourCC_NV12, 12, 0, 0},
    };
    for (const Row& r : rows) {
        const BITMAPINFOHEADER f = MakeFormat(16, 16, r.compression, r.bits);
        EXPECT_EQ(Wmv9FormatCode(f, false), r.encoderCode);
        EXPECT_EQ(Wmv9FormatCode(f, true), r.decoderCode);
        DWORD c = 0;
        int b = 0;
        // Rows with code 0 or 7 have no reverse mapping, so they skip the round trip. Code 7 is
        // checked as refused below.
        if (r.decoderCode && r.decoderCode != 7) {
            ASSERT_TRUE(Wmv9FormatOfCode(r.decoderCode, &c, &b));
            EXPECT_EQ(c, r.compression);
            EXPECT_EQ(b, r.bits);
        }
    }
    DWORD c = 0;
    int b = 0;
    EXPECT_FALSE(Wmv9FormatOfCode(7, &c, &b));
    EXPECT_FALSE(Wmv9FormatOfCode(0, &c, &b));
    // Code 14 is outside the codes this table covers and is refused as well.
    EXPECT_FALSE(Wmv9FormatOfCode(14, &c, &b));
}

}  // namespace
