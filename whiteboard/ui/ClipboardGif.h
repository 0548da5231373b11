#pragma once
// The clipboard's picture as a GIF file (a page copied by an office program becomes a
// page background): a bitmap goes on a canvas of at most 800 x 1050 (large: 2000 x 1500)
// with CGifExport::SaveBitmapOnCanvas; otherwise the vector picture is played with
// CGifExport::SaveMetafile at the screen's resolution. The clipboard is emptied afterwards.
// UI thread only.

#include <QImage>
#include <string>

#include "whiteboard/RgbImage.h"

class CClipboardGif {
public:
    static constexpr int kWidth = 800, kHeight = 1050;
    static constexpr int kLargeWidth = 2000, kLargeHeight = 1500;

    // 1 when the file was written; 0 without a path, without a clipboard or a picture in it.
    static int SaveClipboard(const std::string& path);
    static int SaveClipboardLarge(const std::string& path);

    static RgbImage ToRgb(const QImage& image);

private:
    static int Save(const std::string& path, int width, int height);
};
