#pragma once
// The whiteboard's skin pictures: the toolbar's three image lists (normal, hot,
// disabled), the tool palette's images and the full-screen and close buttons' states.
// Image lists are cut from one skin bitmap into 18-pixel images as high as the bitmap;
// pixels of the mask colour become transparent. UI thread only.

#include <QImage>
#include <vector>

#include "platform/WinTypes.h"

class CWBSkinImages {
public:
    static constexpr int kImageWidth = 18;
    static constexpr COLORREF kToolbarMask = 0xFF00FF;
    static constexpr int kToolbarNormal = 552, kToolbarHot = 550, kToolbarDisabled = 551;
    static constexpr int kPalette = 553;
    static constexpr int kFullScreenIds[7] = {560, 562, 561, 563, 564, 566, 565};
    static constexpr int kCloseIds[4] = {556, 558, 557, 559};

    // Reloads everything from the current skin; false when an image list cannot be made
    // (the lists are then empty). Button pictures that are missing stay null.
    bool Reload();

    // An image list from a skin bitmap; empty when the bitmap is missing or narrower
    // than one image.
    static std::vector<QImage> LoadImageList(int skinBitmapId, int imageWidth, COLORREF mask);

    const std::vector<QImage>& Normal() const { return m_normal; }
    const std::vector<QImage>& Hot() const { return m_hot; }
    const std::vector<QImage>& Disabled() const { return m_disabled; }
    const std::vector<QImage>& Palette() const { return m_palette; }
    const std::vector<QImage>& FullScreenButton() const { return m_fullScreen; }
    const std::vector<QImage>& CloseButton() const { return m_close; }

private:
    std::vector<QImage> m_normal, m_hot, m_disabled, m_palette, m_fullScreen, m_close;
};
