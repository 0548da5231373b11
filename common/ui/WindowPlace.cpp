/*
 * Decides where top-level windows go on screen and moves them there. WorkAreaOf finds the
 * available geometry that CentreOnParent and FitFrameInto clamp a window's frame into.
 * FrameMarginsOf turns the gap between frame and client geometry into the margins those moves and
 * size limits need. MainWindowArea and SecondaryWindowArea only compute rectangles; the caller
 * applies them, for example through FitFrameInto. Both read QV_WINDOW_PLACE afresh on each call
 * through NamedPlace.
 */
#include "common/ui/WindowPlace.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <cstdlib>
#include <cstring>

QRect WorkAreaOf(const QWidget* window)
{
    QScreen* screen = nullptr;
    // Walks up the parent chain until some ancestor's top-level window has a native window whose
    // screen can be asked; a widget whose window is not yet created has no windowHandle.
    for (const QWidget* w = window; w && !screen; w = w->parentWidget()) {
        if (w->window()->windowHandle())
            screen = w->window()->windowHandle()->screen();
    }
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    // With no screen at all, a fixed 1024x768 rectangle at the origin is returned.
    return screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
}

FrameMargins FrameMarginsOf(const QWidget* window)
{
    const QRect frame = window->frameGeometry();
    const QRect client = window->geometry();
    // Right and bottom compare inclusive edges, so a frame spanning x 0..809 around a client
    // spanning 5..804 gives 5 on both sides.
    return {client.left() - frame.left(), client.top() - frame.top(), frame.right() - client.right(),
            frame.bottom() - client.bottom()};
}

namespace {

// The top-left corner that keeps a frame of that size inside area (its top-left edge
// wins when it is larger).
QPoint KeptInside(QPoint topLeft, QSize frame, const QRect& area)
{
    // min pulls the right edge inside first and max then applies, so the left edge wins: area
    // 0..999 with a frame 1200 wide gives max(0, min(x, -200)) = 0.
    const int x = std::max(area.left(), std::min(topLeft.x(), area.right() + 1 - frame.width()));
    const int y = std::max(area.top(), std::min(topLeft.y(), area.bottom() + 1 - frame.height()));
    return QPoint(x, y);
}

}  // namespace

void CentreOnParent(QWidget* window)
{
    if (!window)
        return;
    const QWidget* parent = window->parentWidget() ? window->parentWidget()->window() : nullptr;
    const QRect area = WorkAreaOf(window);
    const QPoint centre = parent && parent->isVisible() ? parent->frameGeometry().center() : area.center();
    QRect frame = window->frameGeometry();
    frame.moveCenter(centre);
    window->move(KeptInside(frame.topLeft(), frame.size(), area));
}

void FitFrameInto(QWidget* window, const QRect& area, QSize minFrame, QSize maxFrame)
{
    if (!window || area.isEmpty())
        return;
    const FrameMargins m = FrameMarginsOf(window);
    const QSize extra(m.left + m.right, m.top + m.bottom);
    // lowest caps minFrame by the area so a small area wins. For area 800x600, minFrame 1000x500
    // and maxFrame 1600x1200, lowest is 800x500 and the frame 800x600.
    const QSize lowest = minFrame.boundedTo(area.size());
    const QSize frame = area.size().boundedTo(maxFrame).expandedTo(lowest);
    // The limits and the size are client sizes, so the frame margins are subtracted from the frame
    // sizes.
    window->setMinimumSize(lowest - extra);
    window->setMaximumSize(maxFrame - extra);
    window->resize(frame - extra);
    // A window's position is its frame's.
    window->move(area.topLeft());
}

namespace {

// The place QV_WINDOW_PLACE names, -1 for none.
int NamedPlace()
{
    const char* place = std::getenv("QV_WINDOW_PLACE");
    if (place == nullptr)
        return -1;
    if (std::strcmp(place, "left") == 0)
        return 0;
    if (std::strcmp(place, "right") == 0)
        return 1;
    // Only a single digit 0..9 is read as a number; longer or other values give -1.
    if (place[0] >= '0' && place[0] <= '9' && place[1] == '\0')
        return place[0] - '0';
    return -1;
}

// The left edge of the window of place n, of that width, in work.
int PlaceLeft(const QRect& work, int width, int n)
{
    const int room = work.width() - width;
    // Places cycle left, right, middle by n % 3, so place 3 is left again and shares place 0's
    // span.
    switch (n % 3) {
    case 0: return work.left();
    case 1: return work.left() + room;
    default: return work.left() + room / 2;
    }
}

}  // namespace

QRect MainWindowArea(const QRect& work, QSize minSize)
{
    const int place = NamedPlace();
    if (place < 0)
        return work;
    // Half the work width, raised to minSize's width but never wider than the work area.
    const int width = std::min(work.width(), std::max(work.width() / 2, minSize.width()));
    const int left = PlaceLeft(work, width, place);
    int overlapped = 0;
    // Counts earlier places whose spans intersect this one; with width 960 in 1920, place 2 at 480
    // overlaps both 0 and 1 and drops 128 pixels.
    for (int earlier = 0; earlier < place; ++earlier) {
        const int earlierLeft = PlaceLeft(work, width, earlier);
        if (earlierLeft < left + width && left < earlierLeft + width)
            ++overlapped;
    }
    // Caps the drop so the remaining height stays at least minSize's height, or 0 when the work
    // area is already shorter.
    const int lowest = std::max(0, work.height() - minSize.height());
    const int drop = std::min(overlapped * kMenuClearance, lowest);
    return QRect(left, work.top() + drop, width, work.height() - drop);
}

QRect SecondaryWindowArea(const QRect& work, QSize size)
{
    if (NamedPlace() < 0)
        return QRect();
    // Shrinks to fit the work area, then centres horizontally and aligns to the bottom edge.
    const QSize fitted = size.boundedTo(work.size());
    return QRect(work.left() + (work.width() - fitted.width()) / 2, work.top() + work.height() - fitted.height(),
                 fitted.width(), fitted.height());
}
