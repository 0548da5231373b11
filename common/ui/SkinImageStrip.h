#pragma once
// A skin picture cut into equal frames, side by side or (when taller than wide) stacked.

#include <QImage>
#include <QPoint>
#include <QRect>

class QPainter;

class CSkinImageStrip {
public:
    // Frame width or height 0 means the picture's own.
    CSkinImageStrip(int skinBitmapId, unsigned frameWidth, unsigned frameHeight, int secondCopy = 0);

    bool IsNull() const { return m_image.isNull(); }
    int FrameCount() const { return m_frameCount; }
    unsigned FrameWidth() const { return m_frameWidth; }
    unsigned FrameHeight() const { return m_frameHeight; }
    bool IsVertical() const { return m_vertical; }
    int Width() const { return m_image.width(); }
    int Height() const { return m_image.height(); }
    const QImage& Image() const { return m_image; }
    void SetDefaultOffset(QPoint offset) { m_offset = offset; }
    void SetTag(int tag) { m_tag = tag; }
    int Tag() const { return m_tag; }

    // Copies (or stretches) the picture from the source point into the rectangle;
    // 0 size means the picture's own.
    bool Draw(QPainter* painter, int x, int y, int width, int height, int srcX, int srcY, bool stretch,
              bool centre) const;
    // The frame's rectangle in the picture, moved by offset (or the default offset)
    // unless withoutOffset; false for a frame past the last.
    bool GetFrameRect(QRect* out, int frame, bool withoutOffset, const QPoint* offset) const;
    // Copies one frame unscaled to the offset (plus its own place in the picture when
    // atFramePosition); false for a frame past the last.
    bool DrawFrame(QPainter* painter, int frame, bool atFramePosition, const QPoint* offset) const;

private:
    QImage m_image;
    int m_frameCount = 0;
    unsigned m_frameWidth = 0;
    unsigned m_frameHeight = 0;
    int m_secondCopy;
    bool m_vertical = false;
    QPoint m_offset;
    int m_tag = 0;
};
