#pragma once
// A skinned scroll bar that keeps its own scroll information and paints itself from one
// skin picture of 9 x 3 square cells (columns: vertical up, down, thumb, track;
// horizontal left, right, thumb, track; corner. Rows: normal, hover, pressed).
// Scroll requests go to its owner, as WM_VSCROLL / WM_HSCROLL go to a parent.

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QWidget>
#include <functional>

#include "platform/WinTypes.h"

class CTimerSet;

enum { SB_LINEUP = 0, SB_LINEDOWN = 1, SB_PAGEUP = 2, SB_PAGEDOWN = 3, SB_THUMBPOSITION = 4, SB_THUMBTRACK = 5 };
enum : UINT { SIF_RANGE = 0x1, SIF_PAGE = 0x2, SIF_POS = 0x4, SIF_TRACKPOS = 0x10, SIF_ALL = 0x17 };
constexpr UINT WM_HSCROLL = 0x0114;
constexpr UINT WM_VSCROLL = 0x0115;

struct SkinScrollInfo {
    UINT mask = SIF_ALL;
    int min = 0;
    int max = 0;
    int page = 0;
    int pos = 0;
    int trackPos = 0;
};

class CSkinScrollBar : public QWidget {
    Q_OBJECT
public:
    enum Part {
        PartNone = -1,
        PartFirstArrow = 0,
        PartSecondArrow = 1,
        PartTrackBefore = 2,
        PartTrackAfter = 3,
        PartThumb = 5
    };
    // (scroll message, request code, position for the thumb requests)
    using RequestHandler = std::function<void(UINT message, int code, int pos)>;

    CSkinScrollBar(bool vertical, QWidget* parent = nullptr);
    ~CSkinScrollBar() override;

    void SetBitmap(const QImage& bitmap);
    int CellSize() const { return m_cell; }
    bool IsVertical() const { return m_vertical; }
    void SetRequestHandler(RequestHandler handler) { m_handler = std::move(handler); }

    // SBM_SETSCROLLINFO / SBM_GETSCROLLINFO.
    void SetScrollInfo(const SkinScrollInfo& info, bool redraw);
    SkinScrollInfo GetScrollInfo() const;
    bool IsDragging() const { return m_dragging; }
    int HoverPart() const { return m_hoverPart; }
    int PressedPart() const { return m_pressedPart; }
    CTimerSet* Timers() const { return m_timers; }

    // Geometry along the bar, for the current length.
    int TrackLength() const;
    int ArrowSize() const;
    int ThumbSize(bool forPaint) const;
    int ThumbOffset() const;
    int HitTest(QPoint point) const;
    QRect GetPartRect(int part) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    // Ends a drag (the thumb-position request) or a press on another part.
    void EndPress(QPoint pt);
    void OnTimer(int id);
    void Send(int code, int pos = 0);
    int Length() const { return m_vertical ? height() : width(); }
    int AlongOf(QPoint p) const { return m_vertical ? p.y() : p.x(); }
    QRect AlongRect(int start, int size) const;
    QRect Cell(int kind, int row) const;
    void DrawPart(QPainter& g, int part, int row);
    void SetHover(int part);

    QImage m_bitmap;
    int m_cell = 16;
    bool m_vertical;
    int m_min = 0, m_max = 0, m_page = 0, m_pos = 0;
    int m_trackPos = -1;
    QPoint m_dragStart;
    bool m_dragging = false;
    int m_dragStartPos = 0;
    int m_pressedPart = -1;
    bool m_repeating = false;
    int m_hoverPart = -1;
    bool m_suspended = false;
    QPoint m_lastMouse;
    RequestHandler m_handler;
    CTimerSet* m_timers;
};
