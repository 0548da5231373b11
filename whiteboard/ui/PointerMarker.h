#pragma once
// The small round marker that shows another member's mouse pointer on a canvas: a child
// window of 12 x 12 pixels, hidden at first, filled in its colour (red by default).
// UI thread only.

#include <QWidget>

#include "whiteboard/WBTypes.h"

class CPointerMarker : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSize = 12;
    static constexpr int kChildId = 1;

    explicit CPointerMarker(QWidget* parent);
    void SetColor(COLORREF color);
    COLORREF Color() const { return m_color; }
    // Shows the marker centred on the point (client coordinates of the parent).
    void MoveTo(WBPoint centre);
    WBPoint Centre() const { return m_centre; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    COLORREF m_color = 0x0000FF;
    WBPoint m_centre;
};
