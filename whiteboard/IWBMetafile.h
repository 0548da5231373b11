#pragma once
// A vector picture (what the clipboard offers besides a bitmap) as the GIF export sees it:
// a frame rectangle in 0.01 mm and a way to draw it into a rectangle of a picture.

#include "whiteboard/RgbImage.h"
#include "whiteboard/WBTypes.h"

class IWBMetafile {
public:
    virtual ~IWBMetafile() = default;
    // The picture's frame in 0.01 mm units.
    virtual WBRect Frame() const = 0;
    // Draws the picture scaled into dest (pixels of canvas); false when it cannot.
    virtual bool Play(RgbImage* canvas, const WBRect& dest) const = 0;
};
