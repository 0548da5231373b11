// Pictures and fax templates are read from their own file, as the picture kind their first
// bytes name: a list or playlist that names further files or addresses is no picture.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "docconv/PictureEncoder.h"
#include "docconv/tests/OutsideReads.h"
#include "docconv/tests/TestPictures.h"

namespace fs = std::filesystem;

namespace {

class PictureSourceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp fills in the six X's in place and creates the folder, so the template has to be
        // a writable array rather than a string literal. A null return ends SetUp through the
        // ASSERT, and the test body does not run.
        char dir[] = "/tmp/qv-picture-XXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        m_dir = dir;
    }
    // remove_all deletes the folder with every file that Put and the tests wrote into it.
    void TearDown() override { fs::remove_all(m_dir); }
    std::string Put(const std::string& name, const std::string& bytes) const
    {
        const std::string path = m_dir + "/" + name;
        // The temporary stream is flushed and closed at the end of this statement, so the file is
        // complete when the path comes back. A failed write is not reported here.
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    std::string m_dir;
};

}  // namespace

TEST_F(PictureSourceTest, EachKindIsDecodedByItsBytesWhateverItsName)
{
    const std::string png = m_dir + "/band.png";
    ASSERT_TRUE(doccorpus::WritePicture(png, doccorpus::PictureKind::kPng, 40, 30));
    // The JPEG is given a .gif name so that the decode at the end checks that the first bytes, not
    // the extension, choose the decoder.
    const std::string jpeg = m_dir + "/photo.gif";
    ASSERT_TRUE(qv::doc::EncodePictureAsJpeg(png, jpeg));
    struct Row {
        const char* name;
        doccorpus::PictureKind kind;
    };
    // Each name carries the extension of a different kind than the bytes written under it. The
    // colon row checks that a name with a colon in it is still read as a plain file in the folder.
    const Row rows[] = {{"png.jpg", doccorpus::PictureKind::kPng},
                        {"bmp.png", doccorpus::PictureKind::kBmp},
                        {"gif.tif", doccorpus::PictureKind::kGif},
                        {"tiff.bmp", doccorpus::PictureKind::kTiff},
                        {"with:colon.png", doccorpus::PictureKind::kPng}};
    for (const Row& row : rows) {
        const std::string path = m_dir + "/" + row.name;
        ASSERT_TRUE(doccorpus::WritePicture(path, row.kind, 40, 30)) << row.name;
        qv::doc::DecodedPicture picture;
        ASSERT_TRUE(qv::doc::DecodePicture(path, &picture)) << row.name;
        EXPECT_EQ(picture.width, 40) << row.name;
        EXPECT_EQ(picture.height, 30) << row.name;
    }
    qv::doc::DecodedPicture picture;
    ASSERT_TRUE(qv::doc::DecodePicture(jpeg, &picture)) << "a JPEG named .gif";
    EXPECT_EQ(picture.width, 40);
}

TEST_F(PictureSourceTest, ListsAndPlaylistsThatNameOtherFilesOrAddressesAreRefused)
{
    // The planted picture stands in for the user's files, the listener for the network.
    const std::string planted = m_dir + "/planted.png";
    ASSERT_TRUE(doccorpus::WritePicture(planted, doccorpus::PictureKind::kPng, 16, 16));
    // The listener binds port 0, so the kernel picks a free port. Port() stays 0 when socket,
    // bind, listen or getsockname failed, and the ASSERT catches that.
    doccorpus::LoopbackServer network;
    ASSERT_NE(network.Port(), 0);
    const std::string url = "http://127.0.0.1:" + std::to_string(network.Port());
    // The watch is set before any row is written or decoded, so it counts every open of the
    // planted picture made during the loop below.
    doccorpus::OpenWatch opens(m_dir, "planted.png");
    ASSERT_TRUE(opens.Watching());

    // This is an HLS playlist whose only segment lies on the listener, so fetching it would show
    // up as a connection.
    const std::string playlist =
        "#EXTM3U\n#EXT-X-TARGETDURATION:10\n#EXT-X-MEDIA-SEQUENCE:0\n#EXTINF:10,\n" + url + "/seg.ts\n#EXT-X-ENDLIST\n";
    struct Row {
        const char* name;
        std::string bytes;
    };
    // The rows are concat lists that name the planted picture relatively, by a file: URL, or by a
    // network address, and playlists under playlist names and under a picture name.
    const Row rows[] = {
        {"concat.png", "ffconcat version 1.0\nfile planted.png\n"},
        {"concat.tif", "ffconcat version 1.0\nfile 'file:" + planted + "'\n"},
        {"cover.m3u8", playlist},
        {"cover.m3u", playlist},
        {"page.png", playlist},
        {"page.jpg", "ffconcat version 1.0\nfile '" + url + "/p.png'\n"},
    };
    for (const Row& row : rows) {
        const std::string source = Put(row.name, row.bytes);
        qv::doc::DecodedPicture picture;
        // Both the decode and the encode have to refuse each source, and the refused encode must
        // leave no target file behind.
        EXPECT_FALSE(qv::doc::DecodePicture(source, &picture)) << row.name;
        const std::string target = source + ".jpg";
        EXPECT_FALSE(qv::doc::EncodePictureAsJpeg(source, target)) << row.name;
        EXPECT_FALSE(fs::exists(target)) << row.name;
    }
    // Connections() accepts whatever the kernel queued, so it counts connects made during the loop
    // even though nothing ever answered them.
    EXPECT_EQ(network.Connections(), 0) << "requests reached the network";
    // Opens() returns -1 when inotify dropped events, and -1 also fails this check.
    EXPECT_EQ(opens.Opens(), 0) << "the planted picture was opened";
}

// JPEG pictures (4:2:0) of widths that are no multiple of 16 decode whole: every pixel
// keeps its colour, the last column too (the converter left it out of rows with no room for
// a block of 8 pixels, and wrote past the end of pictures 8 more than a multiple of 16 wide).
TEST_F(PictureSourceTest, JpegsOfEverySizeDecodeToEveryPixel)
{
    const std::uint8_t colour[3] = {200, 60, 30};
    // Widths 24, 40, 56, 120 and 200 are each 8 more than a multiple of 16 (for example 24 = 16 +
    // 8). Widths 17 and 21 leave other remainders.
    const std::pair<int, int> sizes[] = {{17, 10}, {21, 18}, {24, 18}, {40, 30}, {56, 42}, {120, 90}, {200, 150}};
    for (const auto& [width, height] : sizes) {
        const std::string size = std::to_string(width) + "x" + std::to_string(height);
        const std::string png = m_dir + "/" + size + ".png";
        const std::string jpeg = m_dir + "/" + size + ".jpg";
        ASSERT_TRUE(doccorpus::WritePicturePixels(png, doccorpus::PictureKind::kPng, width, height,
                                                  [&](int, int, std::uint8_t* rgb) { std::copy_n(colour, 3, rgb); }))
            << size;
        ASSERT_TRUE(qv::doc::EncodePictureAsJpeg(png, jpeg)) << size;
        qv::doc::DecodedPicture picture;
        ASSERT_TRUE(qv::doc::DecodePicture(jpeg, &picture)) << size;
        ASSERT_EQ(picture.width, width);
        ASSERT_EQ(picture.height, height);
        // The expected size assumes three packed bytes per pixel with no row padding. Checking it
        // first keeps the channel indexing below in step with the pixels.
        ASSERT_EQ(picture.rgb.size(), static_cast<std::size_t>(width) * height * 3);
        int off = 0;
        for (std::size_t i = 0; i < picture.rgb.size(); ++i)
            off += std::abs(picture.rgb[i] - colour[i % 3]) > 16 ? 1 : 0;
        EXPECT_EQ(off, 0) << size << ": bytes off the picture's colour";
    }
}
