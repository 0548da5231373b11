#include "client/tests/ShownFrame.h"

#include <QImage>
#include <algorithm>
#include <vector>

#include "client/panels/Qdlgbase.h"
#include "media/devices/TestPattern.h"

int ShownFrameNumber(Qdlgbase& window)
{
    if (!window.HasPicture())
        return -1;
    const QImage shot = window.grab(window.PictureRect()).toImage().convertToFormat(QImage::Format_RGB32);
    const int width = shot.width(), height = shot.height();
    if (width <= 0 || height <= 0)
        return -1;
    // Only the bottom band carries the number.
    std::vector<std::uint8_t> luma(static_cast<std::size_t>(width) * height);
    const int band = std::min(height, TestPattern::BandHeight(height));
    for (int y = height - band; y < height; ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(shot.constScanLine(y));
        std::uint8_t* out = luma.data() + static_cast<std::size_t>(y) * width;
        for (int x = 0; x < width; ++x)
            out[x] = static_cast<std::uint8_t>(
                ((66 * qRed(row[x]) + 129 * qGreen(row[x]) + 25 * qBlue(row[x]) + 128) >> 8) + 16);
    }
    return TestPattern::ReadFrameNumber(luma.data(), width, height, width);
}
