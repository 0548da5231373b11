/*
 * Implements the pop-up for CToolPalette: a frameless Qt popup that paints the palette's grid in
 * the skin's list colours, tracks the hovered cell in the palette's m_hover, and on a button
 * release hands the hit cell to Choose. Choose closes the pop-up and then calls the command. The
 * palette holds the window only through a QPointer, and the window deletes itself on close, so the
 * pointer clears and a later Popup can open a new one. Cell geometry (CellRect, PopupSize) is
 * derived by the palette from the first image's size; the window uses it to size itself, hit-test
 * and paint.
 */
#include "whiteboard/ui/ToolPalette.h"

#include <QEvent>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>

#include "common/ui/SkinInfo.h"

namespace {
QColor Color(COLORREF c)
{
    return QColor(GetRValue(c), GetGValue(c), GetBValue(c));
}
}  // namespace

class CToolPaletteWindow : public QWidget {
public:
    explicit CToolPaletteWindow(CToolPalette& palette, QWidget* owner)
        : QWidget(owner, Qt::Popup | Qt::FramelessWindowHint), m_palette(palette)
    {
        setAttribute(Qt::WA_DeleteOnClose);
        setMouseTracking(true);
        setCursor(Qt::ArrowCursor);
        setFixedSize(palette.PopupSize());
    }

protected:
    // Linear search over the cells. Returns -1 on the border and on the unused slots of a partly
    // filled last column, since only indexes below Count are tested.
    int CellAt(const QPoint& p) const
    {
        for (int i = 0; i < m_palette.Count(); ++i) {
            if (m_palette.CellRect(i).contains(p))
                return i;
        }
        return -1;
    }
    void mouseMoveEvent(QMouseEvent* event) override
    {
        const int cell = CellAt(event->position().toPoint());
        // Repaints only when the hovered cell actually changes, so plain movement inside one cell
        // costs no redraw.
        if (cell != m_palette.m_hover) {
            m_palette.m_hover = cell;
            update();
        }
    }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        const int cell = CellAt(event->position().toPoint());
        // A release outside every cell chooses nothing, and the pop-up stays open.
        if (cell >= 0)
            m_palette.Choose(cell);
    }
    void changeEvent(QEvent* event) override
    {
        // Losing activation while shown closes the pop-up, which is how a click elsewhere
        // dismisses it.
        if (event->type() == QEvent::ActivationChange && !isActiveWindow() && isVisible())
            close();
        QWidget::changeEvent(event);
    }
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), Color(g_SkinInfo.crListBk));
        p.setPen(Color(g_SkinInfo.crLine));
        p.drawRect(rect().adjusted(0, 0, -1, -1));
        p.drawRect(rect().adjusted(1, 1, -2, -2));
        for (int i = 0; i < m_palette.Count(); ++i) {
            const QRect cell = m_palette.CellRect(i);
            if (i == m_palette.m_hover) {
                p.fillRect(cell.adjusted(1, 1, -1, -1), Color(g_SkinInfo.crList));
                p.drawRect(cell.adjusted(1, 1, -2, -2));
            }
            p.drawLine(cell.topRight(), cell.bottomRight());
            p.drawLine(cell.bottomLeft(), cell.bottomRight());
            // Cells beyond the image list still get their frame lines but no picture.
            if (i < static_cast<int>(m_palette.m_images.size())) {
                p.drawImage(cell.left() + CToolPalette::kMargin, cell.top() + CToolPalette::kMargin,
                            m_palette.m_images[i]);
            }
        }
    }

private:
    CToolPalette& m_palette;
};

void CToolPalette::SetImages(std::vector<QImage> images)
{
    m_images = std::move(images);
    if (!m_images.empty()) {
        // Every cell takes the first image's size plus a margin on each side; a 24×24 image gives
        // 32×32 cells. An empty list keeps the previous size.
        m_cellWidth = m_images.front().width() + 2 * kMargin;
        m_cellHeight = m_images.front().height() + 2 * kMargin;
    }
}

QRect CToolPalette::CellRect(int index) const
{
    const int columns = std::max(1, Columns());
    // Cells fill row by row. With 2 rows and 11 cells there are 6 columns, so index 7 sits at
    // column 1, row 1, which is x = 5 + 32 for 32-pixel cells.
    return QRect(kBorder + (index % columns) * m_cellWidth, kBorder + (index / columns) * m_cellHeight, m_cellWidth,
                 m_cellHeight);
}

QSize CToolPalette::PopupSize() const
{
    return QSize(Columns() * m_cellWidth + 2 * kBorder, m_rows * m_cellHeight + 2 * kBorder);
}

void CToolPalette::Popup(int x, int y, QWidget* owner)
{
    if (m_window)
        return;
    m_hover = -1;
    auto* window = new CToolPaletteWindow(*this, owner);
    const QSize size = PopupSize();
    // When the pop-up would run past the screen's bottom, it is moved up by its own height so that
    // it ends at y.
    if (const QScreen* screen = owner ? owner->screen() : QGuiApplication::primaryScreen()) {
        if (y + size.height() > screen->geometry().bottom())
            y -= size.height();
    }
    window->move(x, y);
    // Stored before show, so Choose and Close can reach the window from its first event.
    m_window = window;
    window->show();
}

void CToolPalette::Close()
{
    if (m_window)
        m_window->close();
}

void CToolPalette::Choose(int index)
{
    Close();
    // The pop-up closes before the command runs, and it also closes for an out-of-range index or
    // when no command is set.
    if (index < 0 || index >= Count() || !m_command)
        return;
    if (m_ids.empty())
        m_command(kIndexMessage, index);
    else
        m_command(m_ids[index], index);
}
