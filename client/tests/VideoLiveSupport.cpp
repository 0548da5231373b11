#include "client/tests/VideoLiveSupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <algorithm>
#include <vector>

#include "client/panels/Qdlgbase.h"
#include "media/devices/TestPattern.h"

namespace videolive {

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

bool WaitForAdvance(Qdlgbase& window, int steps, int timeoutMs)
{
    int first = -1;
    return maintest::WaitUntil(
        [&] {
            const int shown = ShownFrameNumber(window);
            if (shown < 0)
                return false;
            if (first < 0)
                first = shown;
            // Modulo the sixteen bits the blocks carry.
            const int moved = (shown - first + 65536) % 65536;
            return moved >= steps && moved < 32768;
        },
        timeoutMs);
}

std::unique_ptr<CCameraMember> JoinCamera(maintest::Servers& servers, const std::string& user,
                                          const std::string& password, int width, int height, int frameRate)
{
    return std::make_unique<CCameraMember>(servers.Port(), logintest::kVersion, maintest::kRoomId, servers.AV().Port(),
                                           maintest::kAVPassword, user, password, width, height, frameRate);
}

}  // namespace videolive
