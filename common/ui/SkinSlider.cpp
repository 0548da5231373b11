/*
 * Draws a slider from two image strips split at the thumb, with a separate thumb child widget
 * placed over the channel. Value and position map linearly onto each other between the channel
 * ends, which sit kChannelInset in from both ends: NativeThumbRect turns the value into a spot and
 * PositionAt turns a pointer coordinate into a value. Painting draws the channel and moves the
 * thumb widget into place; a press or drag sets the value straight from the pointer, and the thumb
 * forwards its own mouse events here. Every value change repaints and refreshes the optional
 * percentage tip.
 */
#include "common/ui/SkinSlider.h"

#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>
#include <algorithm>

#include "common/ui/SkinImageStrip.h"
#include "common/ui/SkinSliderThumb.h"

CSkinSlider::CSkinSlider(QWidget* parent, Qt::Orientation orientation) : QAbstractSlider(parent)
{
    setOrientation(orientation);
    setRange(0, 100);
    // Tracking lets moves without a button refresh the tip and the drawing.
    setMouseTracking(true);
    connect(this, &QAbstractSlider::valueChanged, this, [this] {
        update();
        UpdateTip();
    });
}

CSkinSlider::~CSkinSlider() = default;

void CSkinSlider::SetChannelBitmaps(int afterId, int beforeId)
{
    m_after = std::make_unique<CSkinImageStrip>(afterId, 0, 0);
    m_before = std::make_unique<CSkinImageStrip>(beforeId, 0, 0);
    // The slider takes the size of the before picture.
    if (!m_before->IsNull())
        resize(m_before->Width(), m_before->Height());
    update();
}

void CSkinSlider::CreateThumb(int skinBitmapId, int frameWidth, int frameHeight)
{
    // No earlier thumb is deleted here; SetThumbBitmap and ResetThumbBitmap deal with that before
    // calling.
    m_thumb = new CSkinSliderThumb(this);
    m_thumb->SetImage(skinBitmapId, frameWidth, frameHeight);
    // Forwarding makes presses and drags on the thumb reach this slider's mouse handlers.
    m_thumb->SetForwardToParent(true);
    m_thumb->setGeometry(ThumbPlacement());
    UpdateTip();
}

void CSkinSlider::SetThumbBitmap(int skinBitmapId, int frameWidth, int frameHeight)
{
    // Only the first call with a nonzero id makes a thumb; ResetThumbBitmap replaces one.
    if (m_thumb || skinBitmapId == 0)
        return;
    CreateThumb(skinBitmapId, frameWidth, frameHeight);
}

void CSkinSlider::ResetThumbBitmap(int skinBitmapId, int frameWidth, int frameHeight)
{
    delete m_thumb;
    m_thumb = nullptr;
    CreateThumb(skinBitmapId, frameWidth, frameHeight);
    update();
}

void CSkinSlider::ShowPercentTip(bool on)
{
    m_showPercent = on;
    UpdateTip();
}

void CSkinSlider::SetStripTag(int tag)
{
    // The tag is set only when both strips exist.
    if (m_before && m_after) {
        m_before->SetTag(tag);
        m_after->SetTag(tag);
    }
}

void CSkinSlider::UpdateTip()
{
    // With the tip off, an earlier tooltip stays as it was.
    if (!m_showPercent)
        return;
    m_tip = QStringLiteral("%1%").arg(value());
    setToolTip(m_tip);
    if (m_thumb)
        m_thumb->setToolTip(m_tip);
}

void CSkinSlider::GetChannelRange(int* first, int* last) const
{
    // Example: width 110 gives a channel from 5 to 105; a length of 10 or less gives last equal to
    // first.
    const int length = orientation() == Qt::Horizontal ? width() : height();
    *first = kChannelInset;
    *last = std::max(kChannelInset, length - kChannelInset);
}

QRect CSkinSlider::NativeThumbRect() const
{
    int first = 0, last = 0;
    GetChannelRange(&first, &last);
    // 64-bit arithmetic keeps span times channel length from overflowing. Example: range 0..100,
    // value 50, channel 5..105 gives along 55 and a native rectangle starting at 53.
    const long long span = static_cast<long long>(maximum()) - minimum();
    const long long along =
        span > 0 ? first + (static_cast<long long>(value()) - minimum()) * (last - first) / span : first;
    const int start = static_cast<int>(along) - kNativeThumb / 2;
    if (orientation() == Qt::Horizontal)
        return QRect(start, 0, kNativeThumb, height());
    return QRect(0, start, width(), kNativeThumb);
}

QRect CSkinSlider::ThumbPlacement() const
{
    if (!m_thumb)
        return QRect();
    const QRect n = NativeThumbRect();
    const int w = m_thumb->width(), h = m_thumb->height();
    if (orientation() == Qt::Horizontal) {
        // Example: native left 53, width 4 and a 20-pixel thumb give 53 + 8 - 5 = 56.
        const int left = n.left() + (w - n.width()) / 2 - 5;
        return QRect(left, m_thumbOffset, w, h);
    }
    const int top = n.top() + (h - n.height()) / 2;
    return QRect(m_thumbOffset, top, w, h);
}

int CSkinSlider::PositionAt(int coordinate) const
{
    int first = 0, last = 0;
    GetChannelRange(&first, &last);
    // The range minimum is part of the position, and an empty channel selects it.
    if (last <= first)
        return minimum();
    const long long span = static_cast<long long>(maximum()) - minimum();
    // Example: channel 5..105, range 0..100, coordinate 30 gives 25; coordinates past either end
    // are clamped to the range.
    const long long pos = minimum() + span * (coordinate - first) / (last - first);
    return static_cast<int>(std::clamp<long long>(pos, minimum(), maximum()));
}

int CSkinSlider::Along(const QPointF& p) const
{
    return static_cast<int>(orientation() == Qt::Horizontal ? p.x() : p.y());
}

void CSkinSlider::PaintChannel(QPainter& g, bool onPaint)
{
    if (!m_thumb || !m_before || !m_after)
        return;
    const QRect t = ThumbPlacement();
    if (orientation() == Qt::Horizontal) {
        // When painting, the before strip runs under the thumb to its right edge; otherwise it
        // stops at its left edge. The after strip always starts right after the thumb.
        const int split = onPaint ? t.right() + 1 : t.left();
        m_before->Draw(&g, 0, 0, split, height(), 0, 0, false, false);
        const int afterStart = t.right() + 1;
        if (afterStart < width())
            m_after->Draw(&g, afterStart, 0, width() - afterStart, height(), afterStart, 0, false, false);
    } else {
        const int split = onPaint ? t.bottom() + 1 : t.top();
        m_before->Draw(&g, 0, 0, width(), split, 0, 0, false, false);
        const int afterStart = t.bottom() + 1;
        if (afterStart < height())
            m_after->Draw(&g, 0, afterStart, width(), height() - afterStart, 0, afterStart, false, false);
    }
    // Only painting moves the thumb window, so a value change reaches the thumb through update and
    // paintEvent.
    if (onPaint)
        m_thumb->setGeometry(t);
}

void CSkinSlider::paintEvent(QPaintEvent*)
{
    QPainter g(this);
    PaintChannel(g, true);
}

void CSkinSlider::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    // The click jumps the value to the pointer, and the slider counts as down until release.
    setSliderDown(true);
    m_dragging = true;
    setValue(PositionAt(Along(event->position())));
    // Repainted at once, so the thumb is in place before the next event.
    repaint();
    event->accept();
}

void CSkinSlider::mouseMoveEvent(QMouseEvent* event)
{
    if (m_dragging) {
        setValue(PositionAt(Along(event->position())));
    }
    update();
    UpdateTip();
    event->accept();
}

void CSkinSlider::mouseReleaseEvent(QMouseEvent* event)
{
    if (m_dragging) {
        m_dragging = false;
        setSliderDown(false);  // sliderReleased: the user let the thumb go
    }
    repaint();
    UpdateTip();
    event->accept();
}

void CSkinSlider::wheelEvent(QWheelEvent* event)
{
    event->accept();  // the wheel does not move the slider
}
