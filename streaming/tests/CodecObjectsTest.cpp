// The stream's four codec objects: pictures of every colour code go through the encoder
// and come back from the decoder in that code, each refusal names its cause, the sizes
// of pictures and encoded frames follow the Windows rules, the sound encoder takes its
// rate from its list and Windows Media Audio Voice sound decodes.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ostream>
#include <utility>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include "common/testing/PageEndMemory.h"
#include "platform/LittleEndian.h"
#include "streaming/DmoAudioDecoder.h"
#include "streaming/DmoAudioEncoder.h"
#include "streaming/DmoVideoDecoder.h"
#include "streaming/DmoVideoEncoder.h"
#include "streaming/tests/VoiceTrack.h"

namespace {

using Bytes = std::vector<BYTE>;

struct Rgb {
    int r, g, b;
};

// A picture, top row first, that shows a flip, a mirror or swapped colours at once: red
// grows to the right, green downwards, blue in waves.
std::vector<Rgb> TestPicture(int width, int height)
{
    std::vector<Rgb> picture;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            picture.push_back({x * 255 / (width - 1), 30 + y * 200 / (height - 1),
                               static_cast<int>(128 + 100 * std::sin((x + y) * 0.05))});
    return picture;
}

BYTE Clip(double v)
{
    return static_cast<BYTE>(std::clamp(std::lround(v), 0L, 255L));
}

// BT.601 with the studio range, as Windows' YUV pictures carry it.
void ToYuv(const Rgb& p, BYTE& y, BYTE& u, BYTE& v)
{
    y = Clip(16 + (65.481 * p.r + 128.553 * p.g + 24.966 * p.b) / 255);
    u = Clip(128 + (-37.797 * p.r - 74.203 * p.g + 112.0 * p.b) / 255);
    v = Clip(128 + (112.0 * p.r - 93.786 * p.g - 18.214 * p.b) / 255);
}

Rgb FromYuv(int y, int u, int v)
{
    const double c = 1.164 * (y - 16);
    return {Clip(c + 1.596 * (v - 128)), Clip(c - 0.392 * (u - 128) - 0.813 * (v - 128)), Clip(c + 2.017 * (u - 128))};
}

// How a colour code lays its bytes out, written out here from the formats' definitions.
enum class Kind { Rgb, Packed, Planar };

struct Layout {
    DWORD code;
    const char* name;
    WORD bits;
    DWORD inputCompression;   // the encoder's input type
    DWORD outputCompression;  // the decoder's output type
    Kind kind;
    int yAt, uAt, vAt;  // packed YUV: byte of Y0, U and V within a pixel pair
    int chromaShift;    // planar: 1 for 4:2:0, 2 for 4:1:0
    bool vFirst;        // planar: the V plane before the U plane
    double tolerance;   // mean error per channel after encoding and decoding
};

std::int64_t RowBytes(int width, int bits)
{
    return (static_cast<std::int64_t>(width) * bits + 31) / 32 * 4;
}

Bytes Pack(const Layout& l, const std::vector<Rgb>& picture, int w, int h)
{
    Bytes out(static_cast<std::size_t>(RowBytes(w, l.bits) * h));
    if (l.kind == Kind::Rgb) {
        const std::int64_t stride = RowBytes(w, l.bits);
        for (int y = 0; y < h; ++y) {
            BYTE* row = out.data() + (h - 1 - y) * stride;  // bottom-up
            for (int x = 0; x < w; ++x) {
                const Rgb& p = picture[static_cast<std::size_t>(y * w + x)];
                if (l.bits == 8)
                    row[x] = static_cast<BYTE>((p.r >> 5) << 5 | (p.g >> 5) << 2 | p.b >> 6);
                else if (l.code == kColourRGB555)
                    qv::PutLe16(row + 2 * x, static_cast<WORD>((p.r >> 3) << 10 | (p.g >> 3) << 5 | p.b >> 3));
                else if (l.code == kColourRGB565)
                    qv::PutLe16(row + 2 * x, static_cast<WORD>((p.r >> 3) << 11 | (p.g >> 2) << 5 | p.b >> 3));
                else {
                    BYTE* px = row + x * (l.bits / 8);
                    px[0] = static_cast<BYTE>(p.b);
                    px[1] = static_cast<BYTE>(p.g);
                    px[2] = static_cast<BYTE>(p.r);
                }
            }
        }
        return out;
    }
    const int sub = l.kind == Kind::Packed ? 1 : l.chromaShift;
    const int cw = (w + (1 << sub) - 1) >> sub, ch = l.kind == Kind::Packed ? h : (h + (1 << sub) - 1) >> sub;
    // Chroma of each block of pixels, from its average colour.
    std::vector<BYTE> us(static_cast<std::size_t>(cw * ch)), vs(us.size());
    for (int cy = 0; cy < ch; ++cy)
        for (int cx = 0; cx < cw; ++cx) {
            Rgb sum{0, 0, 0};
            int n = 0;
            const int rows = l.kind == Kind::Packed ? 1 : 1 << sub;
            for (int dy = 0; dy < rows; ++dy)
                for (int dx = 0; dx < (1 << sub); ++dx) {
                    const int x = cx * (1 << sub) + dx, y = cy * rows + dy;
                    if (x < w && y < h) {
                        const Rgb& p = picture[static_cast<std::size_t>(y * w + x)];
                        sum = {sum.r + p.r, sum.g + p.g, sum.b + p.b};
                        ++n;
                    }
                }
            BYTE y0;
            ToYuv({sum.r / n, sum.g / n, sum.b / n}, y0, us[static_cast<std::size_t>(cy * cw + cx)],
                  vs[static_cast<std::size_t>(cy * cw + cx)]);
        }
    if (l.kind == Kind::Packed) {
        const std::int64_t stride = RowBytes(w, 16);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                BYTE yy, u, v;
                ToYuv(picture[static_cast<std::size_t>(y * w + x)], yy, u, v);
                BYTE* pair = out.data() + y * stride + (x / 2) * 4;
                pair[l.yAt + (x % 2) * 2] = yy;
                pair[l.uAt] = us[static_cast<std::size_t>(y * cw + x / 2)];
                pair[l.vAt] = vs[static_cast<std::size_t>(y * cw + x / 2)];
            }
        return out;
    }
    BYTE* luma = out.data();
    BYTE* first = luma + w * h;
    BYTE* second = first + cw * ch;
    BYTE* uPlane = l.vFirst ? second : first;
    BYTE* vPlane = l.vFirst ? first : second;
    for (int i = 0; i < w * h; ++i) {
        BYTE u, v;
        ToYuv(picture[static_cast<std::size_t>(i)], luma[i], u, v);
    }
    std::copy(us.begin(), us.end(), uPlane);
    std::copy(vs.begin(), vs.end(), vPlane);
    return out;
}

std::vector<Rgb> Unpack(const Layout& l, const BYTE* data, int w, int h)
{
    std::vector<Rgb> picture;
    const int sub = l.kind == Kind::Packed ? 1 : l.chromaShift;
    const int cw = (w + (1 << sub) - 1) >> sub, ch = (h + (1 << sub) - 1) >> sub;
    const BYTE* uPlane = data + w * h + (l.vFirst ? cw * ch : 0);
    const BYTE* vPlane = data + w * h + (l.vFirst ? 0 : cw * ch);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            if (l.kind == Kind::Rgb) {
                const BYTE* row = data + (h - 1 - y) * RowBytes(w, l.bits);
                if (l.bits == 8) {
                    const int v = row[x];
                    picture.push_back({(v >> 5) * 255 / 7, (v >> 2 & 7) * 255 / 7, (v & 3) * 255 / 3});
                } else if (l.bits == 16) {
                    const int v = qv::GetLe16(row + 2 * x);
                    if (l.code == kColourRGB555)
                        picture.push_back({(v >> 10 & 31) * 255 / 31, (v >> 5 & 31) * 255 / 31, (v & 31) * 255 / 31});
                    else
                        picture.push_back({(v >> 11 & 31) * 255 / 31, (v >> 5 & 63) * 255 / 63, (v & 31) * 255 / 31});
                } else {
                    const BYTE* px = row + x * (l.bits / 8);
                    picture.push_back({px[2], px[1], px[0]});
                }
            } else if (l.kind == Kind::Packed) {
                const BYTE* pair = data + y * RowBytes(w, 16) + (x / 2) * 4;
                picture.push_back(FromYuv(pair[l.yAt + (x % 2) * 2], pair[l.uAt], pair[l.vAt]));
            } else {
                const int c = (y >> sub) * cw + (x >> sub);
                picture.push_back(FromYuv(data[y * w + x], uPlane[c], vPlane[c]));
            }
        }
    return picture;
}

double MeanError(const std::vector<Rgb>& a, const std::vector<Rgb>& b)
{
    double sum = 0;
    for (std::size_t i = 0; i < a.size(); ++i)
        sum += std::abs(a[i].r - b[i].r) + std::abs(a[i].g - b[i].g) + std::abs(a[i].b - b[i].b);
    return sum / (3.0 * static_cast<double>(a.size()));
}

// The encoder's frames decoded by libavcodec itself, to the picture's top row first: what
// any WMV player shows, whatever the codec objects do with rows and planes.
class ReferenceDecoder {
public:
    explicit ReferenceDecoder(const Bytes& format)
    {
        const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_WMV2);
        m_context = avcodec_alloc_context3(codec);
        m_frame = av_frame_alloc();
        m_packet = av_packet_alloc();
        m_context->width = static_cast<int>(qv::GetLe32(format.data() + 52));
        m_context->height = static_cast<int>(qv::GetLe32(format.data() + 56));
        const std::size_t extra = format.size() - sizeof(VIDEOINFOHEADER);
        m_context->extradata = static_cast<std::uint8_t*>(av_mallocz(extra + AV_INPUT_BUFFER_PADDING_SIZE));
        std::copy(format.begin() + sizeof(VIDEOINFOHEADER), format.end(), m_context->extradata);
        m_context->extradata_size = static_cast<int>(extra);
        m_open = avcodec_open2(m_context, codec, nullptr) >= 0;
    }
    ~ReferenceDecoder()
    {
        av_packet_free(&m_packet);
        av_frame_free(&m_frame);
        avcodec_free_context(&m_context);
    }
    ReferenceDecoder(const ReferenceDecoder&) = delete;
    ReferenceDecoder& operator=(const ReferenceDecoder&) = delete;

    // The frame as colours, top row first; empty when it does not decode.
    std::vector<Rgb> Decode(const BYTE* data, DWORD length)
    {
        std::vector<Rgb> picture;
        if (!m_open || av_new_packet(m_packet, static_cast<int>(length)) < 0)
            return picture;
        std::copy(data, data + length, m_packet->data);
        const bool sent = avcodec_send_packet(m_context, m_packet) >= 0;
        av_packet_unref(m_packet);
        if (!sent || avcodec_receive_frame(m_context, m_frame) < 0)
            return picture;
        for (int y = 0; y < m_frame->height; ++y)
            for (int x = 0; x < m_frame->width; ++x)
                picture.push_back(FromYuv(m_frame->data[0][y * m_frame->linesize[0] + x],
                                          m_frame->data[1][(y / 2) * m_frame->linesize[1] + x / 2],
                                          m_frame->data[2][(y / 2) * m_frame->linesize[2] + x / 2]));
        av_frame_unref(m_frame);
        return picture;
    }

private:
    AVCodecContext* m_context = nullptr;
    AVFrame* m_frame = nullptr;
    AVPacket* m_packet = nullptr;
    bool m_open = false;
};

ST_VIDEO_ENC_SETTINGS Pictures(DWORD colour, DWORD width, DWORD height)
{
    ST_VIDEO_ENC_SETTINGS v;
    v.dwColour = colour;
    v.dwWidth = width;
    v.dwHeight = height;
    v.dFrameRate = 15;
    v.dwBitrate = 2000000;
    v.dwKeyDistance = 1000;
    v.dwCrisp = 100;
    return v;
}

void PrintTo(const Layout& l, std::ostream* os)
{
    *os << l.name;
}

class ColourCodes : public ::testing::TestWithParam<Layout> {};

const Layout kLayouts[] = {
    {kColourIYUV, "IYUV", 12, kFourCC_IYUV, kFourCC_IYUV, Kind::Planar, 0, 0, 0, 1, false, 4},
    {kColourI420, "I420", 12, kFourCC_I420, kFourCC_I420, Kind::Planar, 0, 0, 0, 1, false, 4},
    {kColourYV12, "YV12", 12, kFourCC_YV12, kFourCC_YV12, Kind::Planar, 0, 0, 0, 1, true, 4},
    {kColourYUY2, "YUY2", 16, kFourCC_YUY2, kFourCC_YUY2, Kind::Packed, 0, 1, 3, 0, false, 4},
    {kColourYUYV, "YUYV", 16, kFourCC_YUYV, kFourCC_YUYV, Kind::Packed, 0, 1, 3, 0, false, 4},
    {kColourUYVY, "UYVY", 16, kFourCC_UYVY, kFourCC_UYVY, Kind::Packed, 1, 0, 2, 0, false, 4},
    {kColourYVU9, "YVU9", 9, kFourCC_YVU9, kFourCC_YVU9, Kind::Planar, 0, 0, 0, 2, true, 6},
    {kColourRGB8, "RGB8", 8, BI_RGB, BI_RGB, Kind::Rgb, 0, 0, 0, 0, false, 20},
    {kColourRGB555, "RGB555", 16, BI_RGB, BI_BITFIELDS, Kind::Rgb, 0, 0, 0, 0, false, 6},
    {kColourRGB565, "RGB565", 16, BI_RGB, BI_BITFIELDS, Kind::Rgb, 0, 0, 0, 0, false, 6},
    {kColourRGB24, "RGB24", 24, BI_RGB, BI_RGB, Kind::Rgb, 0, 0, 0, 0, false, 4},
    {kColourRGB32, "RGB32", 32, BI_RGB, BI_RGB, Kind::Rgb, 0, 0, 0, 0, false, 4},
};

}  // namespace

// A picture in each colour code goes in and is coded as WMV that any player shows as the
// same picture; the decoder gives it back in the same code, the same picture again,
// within what the codec and the code's own depth lose.
TEST_P(ColourCodes, APictureComesBackInItsOwnCode)
{
    const Layout& l = GetParam();
    constexpr int kW = 176, kH = 144;
    const std::vector<Rgb> picture = TestPicture(kW, kH);
    const Bytes input = Pack(l, picture, kW, kH);

    const ST_VIDEO_ENC_SETTINGS settings = Pictures(l.code, kW, kH);
    CDmoVideoEncoder encoder;
    ASSERT_TRUE(encoder.Open(&settings)) << std::hex << encoder.LastError();
    const BITMAPINFOHEADER& in = encoder.InputType().bmiHeader;
    EXPECT_EQ(in.biBitCount, l.bits);
    EXPECT_EQ(in.biCompression, l.inputCompression);
    EXPECT_EQ(in.biSizeImage, RowBytes(kW, l.bits) * kH);

    CDmoVideoDecoder decoder;
    ASSERT_TRUE(decoder.Open(l.code, encoder.Format().data(), encoder.Format().size()))
        << std::hex << decoder.LastError();
    const BITMAPINFOHEADER& out = decoder.OutputType().bmiHeader;
    EXPECT_EQ(out.biBitCount, l.bits);
    EXPECT_EQ(out.biCompression, l.outputCompression);
    ASSERT_EQ(out.biSizeImage, RowBytes(kW, l.bits) * kH);

    // The same picture a few times: the last one shows what the codec keeps.
    ReferenceDecoder reference(encoder.Format());
    std::vector<Rgb> shown;
    Bytes frame(encoder.OutputArea()), decoded(out.biSizeImage);
    for (int i = 0; i < 3; ++i) {
        DWORD frameLength = static_cast<DWORD>(frame.size());
        ASSERT_NE(encoder.Encode(input.data(), static_cast<DWORD>(input.size()), frame.data(), &frameLength, FALSE), 0)
            << std::hex << encoder.LastError();
        shown = reference.Decode(frame.data(), frameLength);
        ASSERT_EQ(shown.size(), picture.size());
        DWORD length = static_cast<DWORD>(decoded.size());
        ASSERT_TRUE(decoder.Decode(frame.data(), frameLength, decoded.data(), &length))
            << std::hex << decoder.LastError();
        EXPECT_EQ(length, out.biSizeImage);
    }
    // What the code itself keeps of the picture, and what came back through the codec.
    const double depth = MeanError(picture, Unpack(l, input.data(), kW, kH));
    const double coded = MeanError(picture, shown);
    const double error = MeanError(picture, Unpack(l, decoded.data(), kW, kH));
    std::printf("%s: %.2f levels from the code's depth, %.2f as coded, %.2f decoded\n", l.name, depth, coded, error);
    EXPECT_LT(coded, l.tolerance);
    EXPECT_LT(error, l.tolerance);
}

// A caller's picture of exactly its pixels' bytes, the last of them the last readable
// byte before an unreadable page, is encoded without a read past it (YVU9 pictures were
// read 3-7 bytes past their end), into the same frame as from memory with room behind.
TEST_P(ColourCodes, APictureEndingAtAPageIsReadOnlyInsideIt)
{
    const Layout& l = GetParam();
    const std::pair<int, int> sizes[] = {{320, 240}, {640, 480}, {1280, 720}, {142, 412}, {176, 144}};
    for (const auto& [w, h] : sizes) {
        SCOPED_TRACE(testing::Message() << w << "x" << h);
        const ST_VIDEO_ENC_SETTINGS settings = Pictures(l.code, static_cast<DWORD>(w), static_cast<DWORD>(h));
        CDmoVideoEncoder roomy, atPageEnd;
        ASSERT_TRUE(roomy.Open(&settings)) << std::hex << roomy.LastError();
        ASSERT_TRUE(atPageEnd.Open(&settings));
        Bytes input = Pack(l, TestPicture(w, h), w, h);
        // Only the pixels' own bytes: planar rows are not padded, packed rows are.
        const std::size_t data =
            l.kind == Kind::Planar ? static_cast<std::size_t>(w) * h +
                                         2 * static_cast<std::size_t>((w + (1 << l.chromaShift) - 1) >> l.chromaShift) *
                                             ((h + (1 << l.chromaShift) - 1) >> l.chromaShift)
                                   : input.size();
        ASSERT_LE(data, input.size());
        qv::test::PageEndMemory memory(data);
        ASSERT_NE(memory.Data(), nullptr);
        std::copy_n(input.begin(), data, memory.Data());
        input.resize(data + 4096, 0xEE);
        Bytes expected(roomy.OutputArea()), got(atPageEnd.OutputArea());
        DWORD expectedLength = static_cast<DWORD>(expected.size()), gotLength = static_cast<DWORD>(got.size());
        ASSERT_EQ(roomy.Encode(input.data(), static_cast<DWORD>(data), expected.data(), &expectedLength, TRUE), 1);
        ASSERT_EQ(atPageEnd.Encode(memory.Data(), static_cast<DWORD>(data), got.data(), &gotLength, TRUE), 1)
            << std::hex << atPageEnd.LastError();
        EXPECT_EQ(Bytes(got.begin(), got.begin() + gotLength),
                  Bytes(expected.begin(), expected.begin() + expectedLength));
    }
}

INSTANTIATE_TEST_SUITE_P(EveryCodeOfTheTable, ColourCodes, ::testing::ValuesIn(kLayouts),
                         [](const ::testing::TestParamInfo<Layout>& info) { return std::string(info.param.name); });

// The input sample of a picture is its rows padded to 32-bit words; an encoded frame may
// take three bytes a pixel of the picture rounded up to macroblocks, and never less than
// 32 KB.
TEST(VideoEncoderSizes, InputSampleAndOutputAreaFollowThePictureSize)
{
    struct Row {
        DWORD width, height, colour;
        DWORD stride, image, area;
    };
    const Row rows[] = {
        {352, 288, kColourRGB24, 1056, 304128, 304128},
        {160, 120, kColourRGB24, 480, 57600, 61440},  // the height rounds up to 128
        {96, 64, kColourRGB24, 288, 18432, 32768},    // 18,432 is below 32,512
        {100, 100, kColourI420, 152, 15200, 37632},   // 12-bit rows of 150 bytes padded to 152
        {18, 18, kColourRGB32, 72, 1296, 32768},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.width << "x" << r.height);
        const ST_VIDEO_ENC_SETTINGS settings = Pictures(r.colour, r.width, r.height);
        CDmoVideoEncoder encoder;
        ASSERT_TRUE(encoder.Open(&settings));
        EXPECT_EQ(encoder.InputType().bmiHeader.biSizeImage, r.image);
        EXPECT_EQ(encoder.InputType().bmiHeader.biSizeImage / r.height, r.stride);
        EXPECT_EQ(encoder.OutputArea(), r.area);
    }
}

// Every refusal names its cause, and the object is left closed.
TEST(CodecRefusals, EachRefusalGivesItsCode)
{
    struct VideoRow {
        const char* name;
        ST_VIDEO_ENC_SETTINGS settings;
        HRESULT code;
    };
    auto with = [](DWORD colour, void (*change)(ST_VIDEO_ENC_SETTINGS&)) {
        ST_VIDEO_ENC_SETTINGS s = Pictures(colour, 176, 144);
        change(s);
        return s;
    };
    const VideoRow video[] = {
        {"colour 7 (YVYU)", Pictures(7, 176, 144), static_cast<HRESULT>(0xC0046085u)},
        {"colour 0", Pictures(0, 176, 144), static_cast<HRESULT>(0xC0046085u)},
        {"colour 14", Pictures(14, 176, 144), static_cast<HRESULT>(0xC0046085u)},
        {"interlaced I420", with(kColourI420, [](ST_VIDEO_ENC_SETTINGS& s) { s.dwInterlaced = 1; }),
         static_cast<HRESULT>(0xC0046080u)},
        {"interlaced IYUV", with(kColourIYUV, [](ST_VIDEO_ENC_SETTINGS& s) { s.dwInterlaced = 1; }),
         static_cast<HRESULT>(0xC0046080u)},
        {"profile 3", with(kColourRGB24, [](ST_VIDEO_ENC_SETTINGS& s) { s.dwProfile = 3; }),
         static_cast<HRESULT>(0xC0046081u)},
        {"8 pixels wide", Pictures(kColourRGB24, 8, 144), kDmoTypeNotAccepted},
    };
    for (const VideoRow& r : video) {
        SCOPED_TRACE(r.name);
        CDmoVideoEncoder encoder;
        EXPECT_FALSE(encoder.Open(&r.settings));
        EXPECT_EQ(encoder.LastError(), r.code);
        EXPECT_FALSE(encoder.IsOpen());
        std::vector<BYTE> format;
        EXPECT_EQ(encoder.GetMediaType(&format), E_FAIL);
    }

    // The decoder: a colour outside the table, and a format that is no WMV.
    const ST_VIDEO_ENC_SETTINGS rgb = Pictures(kColourRGB24, 176, 144);
    CDmoVideoEncoder encoder;
    ASSERT_TRUE(encoder.Open(&rgb));
    Bytes notWmv = encoder.Format();
    qv::PutLe32(notWmv.data() + 48 + 16, kFourCC_MJPG);  // biCompression
    struct DecoderRow {
        const char* name;
        DWORD colour;
        const Bytes& format;
        HRESULT code;
    };
    const DecoderRow decoders[] = {
        {"colour 7", 7, encoder.Format(), static_cast<HRESULT>(0xC0046085u)},
        {"colour 14", 14, encoder.Format(), static_cast<HRESULT>(0xC0046085u)},
        {"not WMV", kColourRGB24, notWmv, kDmoTypeNotAccepted},
    };
    for (const DecoderRow& r : decoders) {
        SCOPED_TRACE(r.name);
        CDmoVideoDecoder decoder;
        EXPECT_FALSE(decoder.Open(r.colour, r.format.data(), r.format.size()));
        EXPECT_EQ(decoder.LastError(), r.code);
        EXPECT_FALSE(decoder.IsOpen());
    }

    // A picture with less room than its image size is refused before anything is written.
    CDmoVideoDecoder decoder;
    ASSERT_TRUE(decoder.Open(kColourRGB24, encoder.Format().data(), encoder.Format().size()));
    const Bytes picture(encoder.InputType().bmiHeader.biSizeImage, 0x40);
    Bytes frame(encoder.OutputArea());
    DWORD frameLength = static_cast<DWORD>(frame.size());
    ASSERT_EQ(encoder.Encode(picture.data(), static_cast<DWORD>(picture.size()), frame.data(), &frameLength, FALSE), 1);
    Bytes small(decoder.OutputType().bmiHeader.biSizeImage - 1, 0xEE);
    DWORD room = static_cast<DWORD>(small.size());
    EXPECT_FALSE(decoder.Decode(frame.data(), frameLength, small.data(), &room));
    EXPECT_EQ(decoder.LastError(), kDmoOutputTooLong);
    EXPECT_EQ(small, Bytes(small.size(), 0xEE));

    struct AudioRow {
        const char* name;
        void (*change)(ST_AUDIO_ENC_SETTINGS&);
        HRESULT code;
    };
    const AudioRow audio[] = {
        {"codec 1 (Voice: no encoder)", [](ST_AUDIO_ENC_SETTINGS& s) { s.dwCodec = 1; },
         static_cast<HRESULT>(0xC0046062u)},
        {"codec 3", [](ST_AUDIO_ENC_SETTINGS& s) { s.dwCodec = 3; }, static_cast<HRESULT>(0xC0046062u)},
        {"variable rate", [](ST_AUDIO_ENC_SETTINGS& s) { s.dwVBR = 1; }, static_cast<HRESULT>(0xC0046063u)},
        {"two passes", [](ST_AUDIO_ENC_SETTINGS& s) { s.dwPasses = 2; }, static_cast<HRESULT>(0xC0046064u)},
        {"peak-constrained rate", [](ST_AUDIO_ENC_SETTINGS& s) { s.dwPeakVBR = 1; }, static_cast<HRESULT>(0xC0046065u)},
        {"not PCM", [](ST_AUDIO_ENC_SETTINGS& s) { s.wfxInput.wFormatTag = 3; }, kDmoTypeNotAccepted},
        {"three channels", [](ST_AUDIO_ENC_SETTINGS& s) { s.wfxInput.nChannels = 3; }, kDmoTypeNotAccepted},
    };
    for (const AudioRow& r : audio) {
        SCOPED_TRACE(r.name);
        ST_AUDIO_ENC_SETTINGS s;
        s.wfxInput.nChannels = 2;
        s.wfxInput.nSamplesPerSec = 44100;
        s.wfxInput.nBlockAlign = 4;
        s.dwBitrate = 64000;
        r.change(s);
        CDmoAudioEncoder sound;
        EXPECT_FALSE(sound.Open(&s));
        EXPECT_EQ(sound.LastError(), r.code);
        std::vector<BYTE> format;
        EXPECT_EQ(sound.GetMediaType(&format), E_FAIL);
    }

    CDmoAudioDecoder sound;
    const Bytes wma(kWaveFormatBytes, 0);
    EXPECT_FALSE(sound.Open(3, wma.data(), wma.size()));
    EXPECT_EQ(sound.LastError(), static_cast<HRESULT>(0xC0046062u));
}

// The output format is there only once the encoder is open; the private data behind it
// can be sized with a null destination, and a short destination is refused.
TEST(VideoEncoderFormat, MediaTypeAfterOpenAndPrivateDataBySize)
{
    CDmoVideoEncoder encoder;
    std::vector<BYTE> format;
    DWORD length = 0;
    EXPECT_EQ(encoder.GetMediaType(&format), E_FAIL);
    EXPECT_EQ(encoder.GetPrivateData(nullptr, &length), E_FAIL);

    const ST_VIDEO_ENC_SETTINGS settings = Pictures(kColourRGB24, 352, 288);
    ASSERT_TRUE(encoder.Open(&settings));
    ASSERT_EQ(encoder.GetMediaType(&format), S_OK);
    ASSERT_GT(format.size(), sizeof(VIDEOINFOHEADER));
    const Bytes behind(format.begin() + sizeof(VIDEOINFOHEADER), format.end());
    EXPECT_EQ(qv::GetLe32(format.data() + 48), 40 + behind.size());  // biSize

    length = 0;
    ASSERT_EQ(encoder.GetPrivateData(nullptr, &length), S_OK);
    EXPECT_EQ(length, behind.size());
    Bytes data(length + 2, 0xEE);
    DWORD shorter = length - 1;
    EXPECT_EQ(encoder.GetPrivateData(data.data(), &shorter), E_OUTOFMEMORY);
    DWORD room = static_cast<DWORD>(data.size());
    ASSERT_EQ(encoder.GetPrivateData(data.data(), &room), S_OK);
    EXPECT_EQ(room, length);
    EXPECT_EQ(Bytes(data.begin(), data.begin() + length), behind);

    // A second Open without a Close is refused and leaves the encoder as it was.
    EXPECT_FALSE(encoder.Open(&settings));
    EXPECT_TRUE(encoder.IsOpen());
    encoder.Close();
    EXPECT_EQ(encoder.GetMediaType(&format), E_FAIL);
}

// The sound encoder takes the first rate of its list within a fifth of the target (not
// the nearest), else the lowest; the output format carries the rate taken.
TEST(SoundEncoderRates, TheFirstListedRateNearTheTargetElseTheLowest)
{
    struct Row {
        DWORD rate;
        WORD channels, bits;
        DWORD target, taken;
    };
    const Row rows[] = {
        {44100, 2, 16, 64000, 64000},    // within 12,800 bit/s
        {44100, 2, 16, 70000, 80000},    // 80,000 comes first in the list and is near enough
        {44100, 2, 16, 44100, 48000},    // a file's own sample rate, as the sharer asks
        {44100, 2, 16, 128000, 128000},  //
        {44100, 2, 16, 10000, 24000},    // nothing near: the lowest
        {44100, 2, 16, 1000000, 24000},  // nothing near above the list either
        {22050, 1, 8, 32000, 32000},     //
        {8000, 1, 16, 8000, 24000},      //
        {48000, 2, 16, 300000, 320000},  //
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.rate << " Hz, " << r.channels << " ch, " << r.bits << " bits, target "
                                        << r.target);
        ST_AUDIO_ENC_SETTINGS s;
        s.wfxInput.nChannels = r.channels;
        s.wfxInput.nSamplesPerSec = r.rate;
        s.wfxInput.wBitsPerSample = r.bits;
        s.wfxInput.nBlockAlign = static_cast<WORD>(r.channels * r.bits / 8);
        s.wfxInput.nAvgBytesPerSec = r.rate * s.wfxInput.nBlockAlign;
        s.dwBitrate = s.dwPeakBitrate = r.target;
        CDmoAudioEncoder encoder;
        ASSERT_TRUE(encoder.Open(&s)) << std::hex << encoder.LastError();
        std::vector<BYTE> format;
        ASSERT_EQ(encoder.GetMediaType(&format), S_OK);
        EXPECT_EQ(qv::GetLe16(format.data()), WAVE_FORMAT_WMAUDIO2);
        EXPECT_EQ(qv::GetLe32(format.data() + 8) * 8, r.taken);
        // The type keeps the input's sample rate and channels.
        EXPECT_EQ(qv::GetLe16(format.data() + 2), r.channels);
        EXPECT_EQ(qv::GetLe32(format.data() + 4), r.rate);
    }
}

// A stream or recording whose sound is Windows Media Audio Voice (id 1) plays: 480
// samples of 8 kHz mono PCM a superframe, as loud as the frames say.
TEST(VoiceDecoder, VoiceSoundDecodesToPcm)
{
    const Bytes format = VoiceFormat();
    std::vector<double> levels;
    for (unsigned gain : {0u, 160u}) {
        CDmoAudioDecoder decoder;
        ASSERT_TRUE(decoder.Open(kAudioCodecVoice, format.data(), format.size())) << std::hex << decoder.LastError();
        const WAVEFORMATEX& out = decoder.OutputType();
        EXPECT_EQ(out.nChannels, 1);
        EXPECT_EQ(out.nSamplesPerSec, 8000u);
        EXPECT_EQ(out.wBitsPerSample, 16);
        const Bytes packet = VoicePacket(gain);
        std::vector<short> pcm;
        constexpr int kPackets = 20;
        for (int i = 0; i < kPackets; ++i) {
            std::vector<short> area(4096);
            DWORD length = static_cast<DWORD>(area.size() * sizeof(short));
            ASSERT_TRUE(decoder.Decode(packet.data(), kVoiceBlock, reinterpret_cast<BYTE*>(area.data()), &length));
            pcm.insert(pcm.end(), area.begin(), area.begin() + length / 2);
        }
        // The decoder holds one packet back.
        EXPECT_EQ(pcm.size(), (kPackets - 1) * 480u);
        levels.push_back(Rms(pcm));
    }
    std::printf("Voice comfort noise: level %.1f at gain 0, %.1f at gain 160\n", levels[0], levels[1]);
    EXPECT_LT(levels[0], 30);
    EXPECT_GT(levels[1], 1000);

    // The Voice id with a Windows Media Audio format, and the other way round: neither
    // decoder reads the other's sound.
    Bytes wma = format;
    qv::PutLe16(wma.data(), WAVE_FORMAT_WMAUDIO2);
    CDmoAudioDecoder decoder;
    EXPECT_FALSE(decoder.Open(kAudioCodecVoice, wma.data(), wma.size()));
    EXPECT_EQ(decoder.LastError(), kDmoTypeNotAccepted);
    EXPECT_FALSE(decoder.Open(kAudioCodecWma, format.data(), format.size()));
    EXPECT_EQ(decoder.LastError(), kDmoTypeNotAccepted);
}
