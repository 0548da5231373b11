/*
 * Loads the skin's bitmaps and cuts the strip bitmaps into equal-width images for the toolbar and
 * tool palette. LoadImageList first makes mask-coloured pixels transparent and then slices the
 * strip from the left. Reload refills all six lists and treats the four image lists as
 * all-or-nothing.
 */
#include "whiteboard/ui/WBSkinImages.h"

#include "common/ui/SkinInfo.h"

std::vector<QImage> CWBSkinImages::LoadImageList(int id, int imageWidth, COLORREF mask)
{
    const QImage bitmap = LoadSkinBitmap(id);
    // A width of zero or less, or a bitmap narrower than one image, yields an empty list.
    if (bitmap.isNull() || imageWidth <= 0 || bitmap.width() < imageWidth)
        return {};
    QImage argb = bitmap.convertToFormat(QImage::Format_ARGB32);
    const QRgb key = qRgb(GetRValue(mask), GetGValue(mask), GetBValue(mask));
    for (int y = 0; y < argb.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(argb.scanLine(y));
        for (int x = 0; x < argb.width(); ++x) {
            // Alpha is forced opaque before the comparison, so only the colour decides; matching
            // pixels become fully transparent.
            if ((row[x] | 0xFF000000u) == key)
                row[x] = 0;
        }
    }
    std::vector<QImage> list;
    // Columns left over at the right are dropped: a 40-pixel strip gives two 18-pixel images.
    for (int x = 0; x + imageWidth <= argb.width(); x += imageWidth) {
        list.push_back(argb.copy(x, 0, imageWidth, argb.height()));
    }
    return list;
}

bool CWBSkinImages::Reload()
{
    m_normal = LoadImageList(kToolbarNormal, kImageWidth, kToolbarMask);
    m_hot = LoadImageList(kToolbarHot, kImageWidth, kToolbarMask);
    m_disabled = LoadImageList(kToolbarDisabled, kImageWidth, kToolbarMask);
    // The palette's mask is the skin's list background colour at the time of the reload.
    m_palette = LoadImageList(kPalette, kImageWidth, g_SkinInfo.crListBk);
    m_fullScreen.clear();
    for (int id : kFullScreenIds)
        m_fullScreen.push_back(LoadSkinBitmap(id));
    m_close.clear();
    for (int id : kCloseIds)
        m_close.push_back(LoadSkinBitmap(id));
    const bool ok = !m_normal.empty() && !m_hot.empty() && !m_disabled.empty() && !m_palette.empty();
    // A failure empties all four lists, so callers never see only some of them filled.
    if (!ok)
        m_normal.clear(), m_hot.clear(), m_disabled.clear(), m_palette.clear();
    return ok;
}
