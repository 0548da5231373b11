// A moving test picture through both codec types at the seven standard sizes and a
// custom one: encoded by the capture path's encode stage (frame header, key-frame chain),
// decoded by FFmpeg alone (outside the wrappers) and by the project's decoders. Every
// decoded picture reads back its frame number and keeps at least 30 dB luma PSNR at the
// default quality; key flags fall exactly on the key-frame interval and the headers count
// key frames from 1 with frame indexes since the last one.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include "media/video/tests/TestPattern.h"
#include "media/packets/VideoFrameHeader.h"
#include "media/video/VideoCodecFactory.h"
#include "media/video/VideoFrameEncoder.h"
#include "media/video/Wmv9Codec.h"

namespace {

constexpr int kFrames = 11;
constexpr int kKeyInterval = 5;  // keys at frames 0, 5 and 10
constexpr double kMinPsnr = 30.0;

struct Size {
    int w, h;
};

struct Input {
    const char* name;
    DWORD compression;
    int bits;
};

const Size kSizes[] = {{160, 120}, {176, 144}, {320, 240}, {352, 288}, {640, 480}, {704, 576}, {720, 576}, {400, 224}};
const Input kInputs[] = {{"I420", kFourCC_I420, 12}, {"YUY2", kFourCC_YUY2, 16}, {"RGB24", BI_RGB, 24}};

struct Case {
    int codec;
    Size size;
    Input input;
};

void PrintTo(const Case& c, std::ostream* os)
{
    *os << c.size.w << "x" << c.size.h << " " << c.input.name;
}

std::string CaseName(const ::testing::TestParamInfo<Case>& info)
{
    const Case& c = info.param;
    return std::string(c.codec == VIDEO_CODEC_WMV9 ? "H264" : "MPEG4") + "_" + std::to_string(c.size.w) + "x" +
           std::to_string(c.size.h) + "_" + c.input.name;
}

std::vector<Case> AllCases()
{
    std::vector<Case> cases;
    int i = 0;
    for (int codec : {VIDEO_CODEC_WMV9, VIDEO_CODEC_MPEG4})
        for (const Size& s : kSizes)
            cases.push_back({codec, s, kInputs[i++ % 3]});
    return cases;
}

// The encoder settings of a camera at the default quality: variable rate, quality 85 for
// the MPEG-4 quantiser and 80 for type 1.
VIDEO_ENCODE_PARAM DefaultParam()
{
    VIDEO_ENCODE_PARAM p;
    p.EncodeMode = VIDEO_ENCODE_VBR;
    p.nFrameRate = 15;
    p.nKeyFrameInterval = kKeyInterval;
    p.nQuantQuality = 85;
    p.nQuality = 80;
    p.nBitRate = 300000;
    p.nComplexity = 1;
    return p;
}

// FFmpeg's decoder on its own: for type 1 the frame's private data and picture are one
// Annex B stream; for type 2 everything after the input-kind byte.
class PlainDecoder {
public:
    explicit PlainDecoder(int codec)
    {
        ctx = avcodec_alloc_context3(
            avcodec_find_decoder(codec == VIDEO_CODEC_WMV9 ? AV_CODEC_ID_H264 : AV_CODEC_ID_MPEG4));
        ctx->thread_count = 1;
        avcodec_open2(ctx, ctx->codec, nullptr);
        frame = av_frame_alloc();
        packet = av_packet_alloc();
        type = codec;
    }
    ~PlainDecoder()
    {
        avcodec_free_context(&ctx);
        av_frame_free(&frame);
        av_packet_free(&packet);
    }
    const AVFrame* Decode(const BYTE* data, size_t size)
    {
        std::vector<BYTE> stream;
        if (type == VIDEO_CODEC_WMV9) {
            EXPECT_TRUE(data[0] == 'I' || data[0] == 'P');
            const size_t skip = data[0] == 'I' ? 5 : 1;
            stream.assign(data + skip, data + size);
        } else {
            stream.assign(data + 1, data + size);
        }
        const size_t n = stream.size();
        stream.resize(n + AV_INPUT_BUFFER_PADDING_SIZE, 0);
        packet->data = stream.data();
        packet->size = static_cast<int>(n);
        if (avcodec_send_packet(ctx, packet) < 0)
            return nullptr;
        av_frame_unref(frame);
        return avcodec_receive_frame(ctx, frame) == 0 ? frame : nullptr;
    }

    AVCodecContext* ctx;
    AVFrame* frame;
    AVPacket* packet;
    int type;
};

class CodecRoundTrip : public ::testing::TestWithParam<Case> {};

TEST_P(CodecRoundTrip, DecodesUprightWithItsNumberKeyChainAndPsnr)
{
    const Case& c = GetParam();
    const int w = c.size.w, h = c.size.h;
    const BITMAPINFOHEADER input = MakeFormat(w, h, c.input.compression, c.input.bits);
    // Through the capture path's encode stage: the encoder-table row's wrapper behind the
    // frame header.
    CVideoFrameEncoder encoder;
    ASSERT_TRUE(encoder.Open(input, c.codec == VIDEO_CODEC_WMV9 ? 2 : 0, DefaultParam()));
    const BITMAPINFOHEADER i420 = MakeFormat(w, h, kFourCC_I420, 12);
    const BITMAPINFOHEADER rgb = MakeFormat(w, h, BI_RGB, 24);
    CVideoDecoder* toI420 = VIDEO_Decode_StartDecompress(c.codec, &i420);
    CVideoDecoder* toRgb = VIDEO_Decode_StartDecompress(c.codec, &rgb);
    ASSERT_NE(toI420, nullptr);
    ASSERT_NE(toRgb, nullptr);
    PlainDecoder plain(c.codec);

    std::vector<BYTE> out;
    std::vector<BYTE> picture(i420.biSizeImage), picRgb(rgb.biSizeImage);
    for (int n = 0; n < kFrames; ++n) {
        SCOPED_TRACE("frame " + std::to_string(n));
        const std::vector<BYTE> source = testpattern::MakeI420(w, h, n);
        const std::vector<BYTE> in =
            c.input.compression == kFourCC_I420 ? source : testpattern::Convert(source, w, h, input);
        // One frame in, one frame out.
        int sent = 0;
        ASSERT_GT(encoder.Encode(in.data(), static_cast<int>(in.size()),
                                 [&](const BYTE* f, int length, bool) {
                                     out.assign(f, f + length);
                                     ++sent;
                                 }),
                  0);
        ASSERT_EQ(sent, 1);
        VideoFrameHeader header;
        ASSERT_TRUE(header.Read(out.data(), static_cast<int>(out.size())));
        const bool key = n % kKeyInterval == 0;
        EXPECT_EQ(header.keyFrame, key);
        EXPECT_EQ(header.keySequence, n / kKeyInterval + 1);
        EXPECT_EQ(header.frameIndex, n % kKeyInterval);
        EXPECT_EQ(header.codecType, c.codec);
        EXPECT_EQ(header.width, w);
        EXPECT_EQ(header.height, h);
        out.erase(out.begin(), out.begin() + header.Size());
        const BYTE mark = c.codec == VIDEO_CODEC_WMV9 ? (key ? 'I' : 'P') : (c.input.compression == BI_RGB ? 0 : 1);
        EXPECT_EQ(out[0], mark);
        const UINT encoded = static_cast<UINT>(out.size());

        const AVFrame* direct = plain.Decode(out.data(), encoded);
        ASSERT_NE(direct, nullptr);
        ASSERT_EQ(direct->width, w);
        ASSERT_EQ(direct->height, h);
        EXPECT_EQ(direct->key_frame != 0, key);
        if (c.input.compression != BI_RGB || c.codec == VIDEO_CODEC_WMV9) {
            // (MPEG-4 from RGB input is coded in memory row order: only the wrappers turn it.)
            EXPECT_EQ(testpattern::ReadNumber(direct->data[0], w, direct->linesize[0]), n);
            EXPECT_GE(testpattern::LumaPsnr(direct->data[0], direct->linesize[0], source.data(), w, w, h), kMinPsnr);
        }

        VIDEO_CODE_FRAME dec;
        dec.pIn = out.data();
        dec.unInLen = encoded;
        dec.pOut = picture.data();
        dec.unOutLen = static_cast<UINT>(picture.size());
        ASSERT_TRUE(VIDEO_Decode_Decompress(toI420, &dec));
        ASSERT_EQ(dec.unOutLen, picture.size());
        EXPECT_EQ(testpattern::ReadNumber(picture.data(), w, w), n);
        EXPECT_GE(testpattern::LumaPsnr(picture.data(), w, source.data(), w, w, h), kMinPsnr);

        // Into bottom-up RGB: the picture's top row is the last memory row.
        dec.pOut = picRgb.data();
        dec.unOutLen = static_cast<UINT>(picRgb.size());
        ASSERT_TRUE(VIDEO_Decode_Decompress(toRgb, &dec));
        CImgConverter toYuv;
        toYuv.Init(rgb, i420);
        std::vector<BYTE> again(i420.biSizeImage);
        ASSERT_TRUE(toYuv.Convert(picRgb.data(), static_cast<int>(picRgb.size()), again.data()));
        EXPECT_EQ(testpattern::ReadNumber(again.data(), w, w), n);
    }
    VIDEO_Decode_StopDecompress(&toI420);
    VIDEO_Decode_StopDecompress(&toRgb);
}

INSTANTIATE_TEST_SUITE_P(SizesAndCodecs, CodecRoundTrip, ::testing::ValuesIn(AllCases()), CaseName);

}  // namespace
