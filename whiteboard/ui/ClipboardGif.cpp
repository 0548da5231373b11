/*
 * Turns the clipboard's contents into a GIF file. Save reads the clipboard's MIME data and takes
 * one of two paths. A bitmap goes through ToRgb to CGifExport::SaveBitmapOnCanvas. Otherwise a
 * serialised QPicture is loaded into CPictureMetafile and passed to CGifExport::SaveMetafile with
 * the primary screen's DPI. The two public savers differ only in the canvas size they pass.
 */
#include "whiteboard/ui/ClipboardGif.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QScreen>
#include <cstring>

#include "whiteboard/GifExport.h"
#include "whiteboard/ui/PictureMetafile.h"

RgbImage CClipboardGif::ToRgb(const QImage& image)
{
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    RgbImage out;
    if (rgb.isNull())
        return out;
    out.width = rgb.width();
    out.height = rgb.height();
    // QImage pads each scanline to a multiple of 4 bytes, while RgbImage rows are packed, so rows
    // are copied one at a time: a 5-pixel row is 15 bytes here but 16 in the QImage.
    out.pixels.resize(static_cast<std::size_t>(out.width) * out.height * 3);
    for (int y = 0; y < out.height; ++y) {
        std::memcpy(out.At(0, y), rgb.constScanLine(y), static_cast<std::size_t>(out.width) * 3);
    }
    return out;
}

int CClipboardGif::SaveClipboard(const std::string& path)
{
    return Save(path, kWidth, kHeight);
}

int CClipboardGif::SaveClipboardLarge(const std::string& path)
{
    return Save(path, kLargeWidth, kLargeHeight);
}

int CClipboardGif::Save(const std::string& path, int width, int height)
{
    if (path.empty() || !QGuiApplication::instance())
        return 0;
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard)
        return 0;
    const QMimeData* data = clipboard->mimeData();
    CGifExport gif;
    int result = 0;
    // When the clipboard offers both forms, the bitmap is used.
    if (data && data->hasImage()) {
        result = gif.SaveBitmapOnCanvas(path, ToRgb(qvariant_cast<QImage>(data->imageData())), width, height);
    } else if (data && data->hasFormat(CPictureMetafile::kMimeType)) {
        CPictureMetafile metafile{QPicture()};
        if (metafile.Load(data->data(CPictureMetafile::kMimeType))) {
            const QScreen* screen = QGuiApplication::primaryScreen();
            // Rounded to nearest, so 95.6 becomes 96; without a screen both axes use 96.
            const int dpiX = screen ? static_cast<int>(screen->logicalDotsPerInchX() + 0.5) : 96;
            const int dpiY = screen ? static_cast<int>(screen->logicalDotsPerInchY() + 0.5) : 96;
            result = gif.SaveMetafile(path, metafile, width, height, dpiX, dpiY);
        }
    }
    // The clipboard is emptied whether or not a file was written.
    clipboard->clear();
    return result;
}
