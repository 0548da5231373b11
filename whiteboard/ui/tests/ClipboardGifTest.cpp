// The clipboard's picture as a GIF file, offscreen: a bitmap on its canvas, a vector
// picture played into its frame, the clipboard emptied afterwards. The files are read
// back with Qt's own GIF reader.

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QMimeData>
#include <QPainter>
#include <QPicture>
#include <QScreen>
#include <algorithm>
#include <filesystem>

#include "platform/tests/TempDir.h"
#include "whiteboard/ui/tests/WBTestApp.h"
#include "whiteboard/ui/ClipboardGif.h"
#include "whiteboard/ui/PictureMetafile.h"

namespace {

// Every test calls this before touching the clipboard, since QGuiApplication::clipboard() needs an
// application object to exist.
void EnsureApp()
{
    WBTestApp();
}

// Opaque RGB32, so the saved GIF can be compared pixel for pixel against qRgb values, whose alpha
// is always 255.
QImage Solid(int w, int h, QRgb colour)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

// Every pixel red inside box and white outside.
void ExpectRedBox(const QImage& gif, const QRect& box)
{
    // Whatever indexed format the GIF reader returns, RGB32 turns each pixel into one 0xffRRGGBB
    // word that equals qRgb(...) exactly.
    const QImage rgb = gif.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < rgb.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        for (int x = 0; x < rgb.width(); ++x) {
            const QRgb want = box.contains(x, y) ? qRgb(255, 0, 0) : qRgb(255, 255, 255);
            // FAIL() returns from this helper at the first wrong pixel, reporting its position and
            // colour; the calling test goes on to its next case.
            if (row[x] != want)
                FAIL() << x << "," << y << ": " << std::hex << row[x];
        }
    }
}

bool ClipboardEmpty()
{
    // No mime data at all and mime data with no formats both count as empty.
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    return !data || data->formats().isEmpty();
}

TEST(ClipboardGif, BitmapGoesOnItsCanvasAndTheClipboardIsEmptied)
{
    EnsureApp();
    // Expected canvases, traced: 100x50 gets 20 px on each side, 140x90; the plain save crops
    // 1000x1200 to 800x1050, the large one gives 1040x1240; the large save caps 2100 wide at 2000
    // but keeps 100+40 in height.
    struct Case {
        int w, h;
        bool large;
        QSize canvas;
    } cases[] = {
        {100, 50, false, {140, 90}},
        {1000, 1200, false, {800, 1050}},
        {1000, 1200, true, {1040, 1240}},
        {2100, 100, true, {2000, 140}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << (c.large ? " large" : ""));
        qv::test::TempDir dir;
        QGuiApplication::clipboard()->setImage(Solid(c.w, c.h, qRgb(255, 0, 0)));
        const std::string path = dir / "page.gif";
        // Both saves return 1 on success and must empty the clipboard, checked on the next line.
        ASSERT_EQ(c.large ? CClipboardGif::SaveClipboardLarge(path) : CClipboardGif::SaveClipboard(path), 1);
        EXPECT_TRUE(ClipboardEmpty());
        const QImage gif(QString::fromStdString(path));
        ASSERT_EQ(gif.size(), c.canvas);
        // The bitmap's top left sits at (20, 20); any part of the box beyond the canvas lies
        // outside ExpectRedBox's loop and is not checked.
        ExpectRedBox(gif, QRect(20, 20, c.w, c.h));
    }
}

TEST(ClipboardGif, VectorPictureIsPlayedIntoItsFrame)
{
    EnsureApp();
    const QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    // Worked margins: 192x96 in 800x1050 gives (800-192)/2 = 304 across and min((1050-96)/2, 90) =
    // 90 down; in 2000x1500 it gives 904 and 90; a 2100-wide picture gets 35 on both sides and is
    // cut at x 1999.
    struct Case {
        QRect drawn;  // picture pixels
        bool large;
        QSize canvas;
    } cases[] = {
        {{0, 0, 192, 96}, false, {800, 1050}},  // centred across, 90 down (capped)
        {{0, 0, 192, 96}, true, {2000, 1500}},
        {{0, 0, 2100, 96}, false, {2000, 1500}},  // beyond 2000: margins 35
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.drawn.width() << (c.large ? " large" : ""));
        QPicture picture;
        {
            // The painter is scoped so that it finishes recording before picture.data() is read
            // below.
            QPainter painter(&picture);
            painter.fillRect(c.drawn, Qt::red);
        }
        // Fixing the bounding rect makes the frame come from c.drawn rather than from what the
        // painter's commands cover.
        picture.setBoundingRect(c.drawn);
        // The picture's size travels in 0.01 mm and comes back at the screen's resolution.
        ASSERT_EQ(picture.logicalDpiX(), qRound(screen->logicalDotsPerInchX()));
        // setMimeData hands this object to the clipboard, which owns and deletes it.
        auto* data = new QMimeData;
        data->setData(CPictureMetafile::kMimeType, QByteArray(picture.data(), static_cast<int>(picture.size())));
        QGuiApplication::clipboard()->setMimeData(data);

        qv::test::TempDir dir;
        const std::string path = dir / "page.gif";
        ASSERT_EQ(c.large ? CClipboardGif::SaveClipboardLarge(path) : CClipboardGif::SaveClipboard(path), 1);
        EXPECT_TRUE(ClipboardEmpty());
        const QImage gif(QString::fromStdString(path));
        ASSERT_EQ(gif.size(), c.canvas);
        const bool wide = c.drawn.width() > 2000;
        const int mx = wide ? 35 : (c.canvas.width() - c.drawn.width()) / 2;
        const int my = wide ? 35 : std::min((c.canvas.height() - c.drawn.height()) / 2, 90);
        // Intersecting with the canvas drops the part of a wide picture that runs off the right
        // edge.
        ExpectRedBox(gif, c.drawn.translated(mx, my).intersected(QRect(QPoint(0, 0), c.canvas)));
    }
}

TEST(ClipboardGif, NothingToSave)
{
    EnsureApp();
    qv::test::TempDir dir;
    QGuiApplication::clipboard()->setImage(Solid(4, 4, qRgb(255, 0, 0)));
    // An empty path fails even with an image on the clipboard.
    EXPECT_EQ(CClipboardGif::SaveClipboard(""), 0);
    QGuiApplication::clipboard()->setText("text only");
    EXPECT_EQ(CClipboardGif::SaveClipboard(dir / "a.gif"), 0);
    // A failed save of text-only data still leaves the clipboard empty.
    EXPECT_TRUE(ClipboardEmpty());
    auto* data = new QMimeData;
    data->setData(CPictureMetafile::kMimeType, "not a picture");
    QGuiApplication::clipboard()->setMimeData(data);
    EXPECT_EQ(CClipboardGif::SaveClipboardLarge(dir / "b.gif"), 0);
    // No failure leaves a file behind.
    EXPECT_FALSE(std::filesystem::exists(dir / "a.gif"));
    EXPECT_FALSE(std::filesystem::exists(dir / "b.gif"));
}

}  // namespace
