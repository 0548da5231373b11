#pragma once
// A vector picture recorded with QPainter (a QPicture) as a metafile for the GIF export:
// the clipboard's vector form on this desktop. Its frame is its bounding rectangle at the
// picture's own resolution, given in 0.01 mm.

#include <QByteArray>
#include <QPicture>

#include "whiteboard/IWBMetafile.h"

class CPictureMetafile : public IWBMetafile {
public:
    // The clipboard format that carries a serialised QPicture.
    static constexpr const char* kMimeType = "application/x-qt-picture";

    explicit CPictureMetafile(const QPicture& picture) : m_picture(picture) {}
    // False when the bytes are not a picture.
    bool Load(const QByteArray& data);
    bool IsNull() const { return m_picture.isNull(); }

    WBRect Frame() const override;
    bool Play(RgbImage* canvas, const WBRect& dest) const override;

private:
    QPicture m_picture;
};
