/*
 * Builds an RGB32 test-pattern picture with a caption, and hands a picture to a render target from
 * a thread of its own. PatternPicture draws YUY2 through the shared test-pattern code, converts it
 * to RGB and paints the caption over a dark box. PresentFromRenderer returns only after that
 * thread has presented the picture and signalled the first one.
 */
#include "client/tests/VideoWindowFakes.h"

#include <QPainter>
#include <algorithm>
#include <thread>

#include "client/panels/ConfEvent.h"
#include "media/devices/TestPattern.h"
#include "media/imgfx/BitmapInfo.h"

namespace videotest {

namespace {
BYTE Clip(int v)
{
    return static_cast<BYTE>(std::clamp(v, 0, 255));
}
}  // namespace

QImage PatternPicture(int width, int height, std::uint32_t frame, const std::string& caption)
{
    TestPatternInfo info;
    info.frameNumber = frame;
    info.wallTime = 1700000000;
    std::vector<std::uint8_t> yuy2(TestPattern::FrameBytes(kFourCC_YUY2, width, height));
    TestPattern::Draw(kFourCC_YUY2, width, height, info, yuy2.data(), yuy2.size());
    QImage rgb(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* row = yuy2.data() + static_cast<std::size_t>(y) * width * 2;
        auto* out = reinterpret_cast<QRgb*>(rgb.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const int luma = row[x * 2] - 16;
            // YUY2 packs two pixels into four bytes, Y0 U Y1 V, so both pixels of a pair share the
            // U at (x&~1)*2+1 and the V at +3.
            const int u = row[(x & ~1) * 2 + 1] - 128;
            const int v = row[(x & ~1) * 2 + 3] - 128;
            // Fixed-point limited-range BT.601 conversion scaled by 256 and rounded by +128; Clip
            // holds each channel to 0..255.
            out[x] = qRgb(Clip((298 * luma + 409 * v + 128) >> 8), Clip((298 * luma - 100 * u - 208 * v + 128) >> 8),
                          Clip((298 * luma + 516 * u + 128) >> 8));
        }
    }
    QPainter painter(&rgb);
    QFont font("Noto Sans CJK SC");
    font.setPixelSize(std::max(14, height / 12));
    painter.setFont(font);
    const QString text = QString::fromStdString(caption);
    const QRect box = painter.fontMetrics().boundingRect(text).translated(6, 4 + painter.fontMetrics().ascent());
    painter.fillRect(box.adjusted(-3, -1, 3, 1), QColor(0, 0, 0, 180));
    painter.setPen(Qt::white);
    painter.drawText(QPoint(6, 4 + painter.fontMetrics().ascent()), text);
    return rgb;
}

void PresentFromRenderer(IVideoRenderTarget* target, const QImage& picture)
{
    // The lambda captures by reference, which holds because the join below keeps target and
    // picture alive for the whole thread.
    std::thread renderer([&] {
        LONG width = 0, height = 0;
        target->GetClientRect(&width, &height);
        target->PresentPicture(picture.constBits(), picture.width(), picture.height(),
                               static_cast<int>(picture.bytesPerLine()), 1, 1, width - 1, height - 1);
        target->OnFirstPicture();
    });
    renderer.join();
}

}  // namespace videotest
