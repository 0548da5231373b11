#pragma once
// Writes a picture as a GIF87a file with 256 colours: the picture placed on a white
// canvas, reduced by CGifOctree, and LZW-coded (9 to 12 bit codes, clear 256, end 257,
// the table restarted after code 4095, data sub-blocks of 254 bytes).
// A file that cannot be written completely is removed and the result is 0.

#include <string>
#include <vector>

#include "whiteboard/RgbImage.h"

class IWBMetafile;

class CGifExport {
public:
    static constexpr int kCanvasMargin = 20;
    static constexpr int kBlockSize = 254;

    // The picture at (20, 20) on a white canvas of min(w + 40, widthLimit) x
    // min(h + 40, heightLimit), clipped, written with SaveBitmap.
    int SaveBitmapOnCanvas(const std::string& path, const RgbImage& bitmap, int widthLimit, int heightLimit);
    // 0 for an empty picture or path.
    int SaveBitmap(const RgbImage* bitmap, const std::string& path);
    int WriteGif(const RgbImage& bitmap, const std::string& path);

    // The whole file in memory.
    static bool EncodeGif(const RgbImage& bitmap, std::vector<BYTE>* out);
    // The file for an index picture and its 256-entry palette (red, green, blue).
    static void EncodeIndexed(int width, int height, const std::vector<BYTE>& indices, const BYTE* palette,
                              std::vector<BYTE>* out);

    // The canvas and margins for a metafile whose frame, in screen pixels, ends at
    // (right, bottom), asked for width x height.
    struct Placement {
        int canvasWidth, canvasHeight, marginX, marginY;
    };
    static Placement MetafileCanvas(int frameRight, int frameBottom, int width, int height);
    // The metafile's frame converted from 0.01 mm to pixels at dpiX x dpiY, its placement
    // by MetafileCanvas, played on white and written with WriteGif.
    int SaveMetafile(const std::string& path, const IWBMetafile& metafile, int width, int height, int dpiX, int dpiY);
};
