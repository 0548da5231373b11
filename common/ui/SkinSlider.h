#pragma once
// The skinned slider: the channel before the thumb from one skin picture and the rest
// from another, a thumb window with normal/hover/pressed pictures, a click on the
// channel jumps there, and an optional percentage tip.

#include <QAbstractSlider>
#include <QRect>
#include <QString>
#include <memory>

class CSkinImageStrip;
class CSkinSliderThumb;

class CSkinSlider : public QAbstractSlider {
    Q_OBJECT
public:
    explicit CSkinSlider(QWidget* parent = nullptr, Qt::Orientation orientation = Qt::Horizontal);
    ~CSkinSlider() override;

    // after: drawn after the thumb; before: the filled part, whose size the slider takes.
    void SetChannelBitmaps(int afterId, int beforeId);
    void SetThumbBitmap(int skinBitmapId, int frameWidth, int frameHeight);
    void ResetThumbBitmap(int skinBitmapId, int frameWidth, int frameHeight);
    void ShowPercentTip(bool on);
    void SetStripTag(int tag);
    void SetThumbOffset(int offset)
    {
        m_thumbOffset = offset;
        update();
    }

    CSkinSliderThumb* Thumb() const { return m_thumb; }
    const QString& TipText() const { return m_tip; }
    // Ends of the channel along the slider (the native track bar's channel).
    void GetChannelRange(int* first, int* last) const;
    // The native thumb rectangle for the current position.
    QRect NativeThumbRect() const;
    // Where the thumb window goes.
    QRect ThumbPlacement() const;
    // The position a click at the given coordinate along the slider selects.
    int PositionAt(int coordinate) const;

    static constexpr int kChannelInset = 5;
    static constexpr int kNativeThumb = 4;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    void CreateThumb(int skinBitmapId, int frameWidth, int frameHeight);
    void PaintChannel(QPainter& painter, bool onPaint);
    void UpdateTip();
    int Along(const QPointF& p) const;

    CSkinSliderThumb* m_thumb = nullptr;
    std::unique_ptr<CSkinImageStrip> m_before;
    std::unique_ptr<CSkinImageStrip> m_after;
    int m_thumbOffset = 0;
    bool m_showPercent = false;
    bool m_dragging = false;
    QString m_tip;
};
