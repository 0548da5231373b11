// The copies an upload makes: gzip with the name in the header, and the JPEG copy of
// JPEG, PNG, BMP and GIF pictures, read back by other programs' decoders.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>

#include <gif_lib.h>
#include <png.h>

#include "common/testing/WaitUntil.h"
#include "filetransfer/CSendManager.h"
#include "filetransfer/GzipFile.h"
#include "filetransfer/JpegCopy.h"
#include "filetransfer/tests/TransferFixture.h"

using namespace fttest;

namespace {

// Test cases for the copies an upload makes, each run in its own fresh folder from the transfer
// fixture.
class Copies : public TransferTest {};

// Compresses a 100,000-byte file and checks that the system gzip tool decompresses it to the same
// bytes and lists the source name. It then decompresses it back through GzipUncompress and feeds
// that function broken input.
TEST_F(Copies, GzipRoundTripAndTheSystemToolReadsIt)
{
    // 70,000 repeated letters shrink well and 30,000 pseudo-random bytes from seed 9 do not, so
    // the stream holds both kinds of data.
    const std::string content = std::string(70000, 'a') + Bytes(30000, 9);
    WriteFile(Path("report.txt"), content);
    std::string error;
    ASSERT_TRUE(qvfile::GzipCompress(Path("report.txt"), Path("r.gz"), error)) << error;
    EXPECT_EQ(RunOutput("gzip -dc '" + Path("r.gz") + "'"), content);
    // gzip -l -N prints the name stored in the gzip header, so finding report.txt there shows that
    // the compressor writes the source name into it.
    EXPECT_NE(RunOutput("gzip -l -N '" + Path("r.gz") + "'").find("report.txt"), std::string::npos);
    ASSERT_TRUE(qvfile::GzipUncompress(Path("r.gz"), Path("back"), error)) << error;
    EXPECT_EQ(ReadFile(Path("back")), content);

    // Cut short, or not gzip at all: refused.
    const std::string gz = ReadFile(Path("r.gz"));
    // Keeping only the first half of the stream leaves it without its end, and decompression must
    // fail.
    WriteFile(Path("cut.gz"), gz.substr(0, gz.size() / 2));
    EXPECT_FALSE(qvfile::GzipUncompress(Path("cut.gz"), Path("out"), error));
    WriteFile(Path("plain"), "plain text");
    EXPECT_FALSE(qvfile::GzipUncompress(Path("plain"), Path("out"), error));
    // A file that is not gzip at all gives this message, and a missing source gives a different
    // one.
    EXPECT_EQ(error, "problem while unzipping file");
    EXPECT_FALSE(qvfile::GzipUncompress(Path("none"), Path("out"), error));
    EXPECT_EQ(error, "unable to open source file");
    // Compressing a file onto itself is refused with its own message.
    EXPECT_FALSE(qvfile::GzipCompress(Path("plain"), Path("plain"), error));
    EXPECT_EQ(error, "target name must be different than source name");
}

// A 40 x 30 picture: red left half, blue right half.
qvfile::RgbPicture Sample()
{
    // Each pixel is three bytes (R, G, B), with rows of 40 pixels one after another: 40 * 30 * 3 =
    // 3,600 bytes.
    qvfile::RgbPicture p;
    p.width = 40;
    p.height = 30;
    p.rgb.resize(40 * 30 * 3);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x) {
            std::uint8_t* px = &p.rgb[std::size_t(y * 40 + x) * 3];
            // Columns 0 to 19 get (230, 20, 10) and columns 20 to 39 get (10, 20, 230); green is
            // 20 throughout.
            px[0] = x < 20 ? 230 : 10;
            px[1] = 20;
            px[2] = x < 20 ? 10 : 230;
        }
    return p;
}

void WritePng(const std::string& path, const qvfile::RgbPicture& p)
{
    png_image image{};
    // The simplified libpng API needs the version set in a zeroed png_image. PNG_FORMAT_RGB
    // matches the three-byte pixels, and a row stride of 0 means the rows are packed one after
    // another.
    image.version = PNG_IMAGE_VERSION;
    image.width = png_uint_32(p.width);
    image.height = png_uint_32(p.height);
    image.format = PNG_FORMAT_RGB;
    ASSERT_TRUE(png_image_write_to_file(&image, path.c_str(), 0, p.rgb.data(), 0, nullptr));
}

void WriteBmp(const std::string& path, const qvfile::RgbPicture& p)
{
    // Each BMP row is padded to a multiple of 4 bytes. For width 40 the 120 bytes are already
    // aligned, so the file is 54 + 120 * 30 = 3,654 bytes.
    const int stride = (p.width * 3 + 3) & ~3;
    std::string b(54 + std::size_t(stride) * p.height, '\0');
    auto put32 = [&](int at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            b[std::size_t(at + i)] = char(v >> (8 * i));
    };
    // The 14-byte file header (BM, file size at 2, pixel offset 54 at 10) is followed by a 40-byte
    // info header with width, height, one plane and 24 bits per pixel. The bytes left zero
    // elsewhere mean no compression.
    b[0] = 'B';
    b[1] = 'M';
    put32(2, std::uint32_t(b.size()));
    put32(10, 54);
    put32(14, 40);
    put32(18, std::uint32_t(p.width));
    put32(22, std::uint32_t(p.height));
    b[26] = 1;
    b[28] = 24;
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) {
            const std::uint8_t* s = &p.rgb[std::size_t(y * p.width + x) * 3];
            // BMP rows with a positive height run bottom to top, so picture row y goes to file row
            // height-1-y, and each pixel is stored as blue, green, red.
            char* d = &b[54 + std::size_t(p.height - 1 - y) * stride + std::size_t(x) * 3];
            d[0] = char(s[2]);
            d[1] = char(s[1]);
            d[2] = char(s[0]);
        }
    WriteFile(path, b);
}

void WriteGif(const std::string& path, const qvfile::RgbPicture& p)
{
    int error = 0;
    // giflib opens the file without testing whether it already exists; error receives giflib's
    // code on failure.
    GifFileType* gif = EGifOpenFileName(path.c_str(), false, &error);
    ASSERT_NE(gif, nullptr);
    // A two-entry global palette holding exactly the sample's two colours lets every pixel be a
    // palette index, so the GIF keeps them without loss.
    GifColorType colors[2] = {{230, 20, 10}, {10, 20, 230}};
    ColorMapObject* map = GifMakeMapObject(2, colors);
    // The screen has the picture's size, colour resolution 1 and background index 0. One
    // non-interlaced image covering the whole screen, without its own palette, follows.
    EGifPutScreenDesc(gif, p.width, p.height, 1, 0, map);
    EGifPutImageDesc(gif, 0, 0, p.width, p.height, false, nullptr);
    std::vector<GifPixelType> line(std::size_t(p.width));
    for (int y = 0; y < p.height; ++y) {
        for (int x = 0; x < p.width; ++x)
            line[std::size_t(x)] = x < 20 ? 0 : 1;
        EGifPutLine(gif, line.data(), p.width);
    }
    GifFreeMapObject(map);
    EGifCloseFile(gif, &error);
}

TEST_F(Copies, PicturesOfEveryInputFormatBecomeJpegs)
{
    const qvfile::RgbPicture sample = Sample();
    // The JPEG input is made with this code's own encoder at quality 95, so it too passes through
    // the conversion.
    ASSERT_TRUE(qvfile::WriteJpeg(sample, Path("in.jpg"), 95));
    WritePng(Path("in.png"), sample);
    WriteBmp(Path("in.bmp"), sample);
    WriteGif(Path("in.gif"), sample);
    for (const char* name : {"in.jpg", "in.png", "in.bmp", "in.gif"}) {
        SCOPED_TRACE(name);
        const std::string out = Path(std::string(name) + ".jpeg");
        // A nonzero result means the conversion produced a file; that file is then decoded and
        // must keep the 40 x 30 size.
        ASSERT_NE(QVJpeg_ConvertToJpeg(Path(name).c_str(), out.c_str()), 0);
        const std::string bytes = ReadFile(out);
        qvfile::RgbPicture back;
        ASSERT_TRUE(qvfile::DecodePicture(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), back));
        ASSERT_EQ(back.width, 40);
        ASSERT_EQ(back.height, 30);
        // Pixels well inside each half keep their colour.
        for (int x : {5, 34}) {
            const std::uint8_t* px = &back.rgb[std::size_t(15 * 40 + x) * 3];
            const std::uint8_t* want = &sample.rgb[std::size_t(15 * 40 + x) * 3];
            for (int c = 0; c < 3; ++c)
                EXPECT_NEAR(px[c], want[c], 24) << "x=" << x << " c=" << c;
        }
    }
    WriteFile(Path("text.txt"), "not a picture");
    // Text is not a picture: the conversion returns 0 and leaves no output file behind.
    EXPECT_EQ(QVJpeg_ConvertToJpeg(Path("text.txt").c_str(), Path("t.jpeg").c_str()), 0);
    EXPECT_FALSE(Exists(Path("t.jpeg")));
}

// With the JPEG flag and compression both on, a PNG upload is turned into a JPEG, gzipped and
// sent. The server's copy must decompress to a JPEG.
TEST_F(Copies, JpegCopyIsCompressedAndSentAndStaysBesideTheSource)
{
    WritePng(Path("page.png"), Sample());
    auto task = std::make_unique<CSendManager>();
    task->SetJpegFlag(TRUE);
    const std::string source = Path("page.png");
    const char* files[] = {source.c_str()};
    ASSERT_GT(task->SendFile(kConf, Id().data(), kPassword, files, "127.0.0.1", m_server.Port(), 1, TRUE), 0);
    ASSERT_TRUE(qv::test::WaitUntil([&] { return task->Status() == FTP_STATUS_FINISHED; }));
    std::string held;
    ASSERT_TRUE(m_server.GetFile(kConf, Id(), 1, held));
    WriteFile(Path("held.gz"), held);
    std::string error;
    ASSERT_TRUE(qvfile::GzipUncompress(Path("held.gz"), Path("held.jpeg"), error)) << error;
    const std::string jpeg = ReadFile(Path("held.jpeg"));
    ASSERT_GE(jpeg.size(), 2u);
    // Every JPEG stream starts with the start-of-image marker FF D8.
    EXPECT_EQ(std::uint8_t(jpeg[0]), 0xFF);
    EXPECT_EQ(std::uint8_t(jpeg[1]), 0xD8);
    // The JPEG copy (page.png<tick>.jpeg) remains; its compressed copy is gone.
    int jpegCopies = 0;
    for (const auto& entry : std::filesystem::directory_iterator(m_dir)) {
        const std::string name = entry.path().filename().string();
        // A name counts as the JPEG copy when it starts with page.png, ends with .jpeg and is
        // longer than the 13 characters of those two alone, so something (the tick) sits between
        // them.
        jpegCopies += name.rfind("page.png", 0) == 0 && name.size() > 13 && name.ends_with(".jpeg");
        EXPECT_FALSE(name.ends_with(".zip")) << name;
    }
    EXPECT_EQ(jpegCopies, 1);
}
}  // namespace
