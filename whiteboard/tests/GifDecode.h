#pragma once
// Reads a GIF with giflib, a decoder independent of the writer under test.

#include <gif_lib.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/WinTypes.h"

namespace wbtest {

struct DecodedGif {
    int width = 0, height = 0;
    std::vector<BYTE> indices;
    std::vector<BYTE> palette;  // r, g, b per entry

    // The colour at (x, y) as red, green, blue.
    const BYTE* At(int x, int y) const { return &palette[indices[static_cast<std::size_t>(y) * width + x] * 3u]; }
};

// One picture with a global colour table; false for anything else.
inline bool DecodeWithGiflib(const std::vector<BYTE>& file, DecodedGif* out)
{
    struct Source {
        const std::vector<BYTE>* bytes;
        std::size_t pos;
    } src{&file, 0};
    int error = 0;
    GifFileType* gif = DGifOpen(
        &src,
        [](GifFileType* g, GifByteType* buf, int n) {
            auto* s = static_cast<Source*>(g->UserData);
            const int take = static_cast<int>(std::min<std::size_t>(n, s->bytes->size() - s->pos));
            std::memcpy(buf, s->bytes->data() + s->pos, take);
            s->pos += take;
            return take;
        },
        &error);
    if (!gif)
        return false;
    const bool ok = DGifSlurp(gif) == GIF_OK && gif->ImageCount == 1 && gif->SColorMap;
    if (ok) {
        out->width = gif->SWidth;
        out->height = gif->SHeight;
        const SavedImage& image = gif->SavedImages[0];
        out->indices.assign(image.RasterBits, image.RasterBits + image.ImageDesc.Width * image.ImageDesc.Height);
        for (int i = 0; i < gif->SColorMap->ColorCount; ++i) {
            out->palette.push_back(gif->SColorMap->Colors[i].Red);
            out->palette.push_back(gif->SColorMap->Colors[i].Green);
            out->palette.push_back(gif->SColorMap->Colors[i].Blue);
        }
    }
    DGifCloseFile(gif, &error);
    return ok;
}

}  // namespace wbtest
