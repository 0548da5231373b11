/*
 * Grabs the window's picture area, converts it to 32-bit RGB and passes the pixels, with their row
 * stride, to the test pattern's frame-number reader.
 */
#include "client/tests/ShownFrame.h"

#include <QImage>

#include "client/panels/Qdlgbase.h"
#include "media/devices/TestPattern.h"

int ShownFrameNumber(Qdlgbase& window)
{
    if (!window.HasPicture())
        return -1;
    const QImage shot = window.grab(window.PictureRect()).toImage().convertToFormat(QImage::Format_RGB32);
    return TestPattern::ReadFrameNumberRgb32(shot.constBits(), shot.width(), shot.height(),
                                             static_cast<int>(shot.bytesPerLine()));
}
