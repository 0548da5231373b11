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
    for (const QWidget* w = window; w && !screen; w = w->parentWidget()) {
        if (w->window()->windowHandle())
            screen = w->window()->windowHandle()->screen();
    }
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
}

FrameMargins FrameMarginsOf(const QWidget* window)
{
    const QRect frame = window->frameGeometry();
    const QRect client = window->geometry();
    return {client.left() - frame.left(), client.top() - frame.top(), frame.right() - client.right(),
            frame.bottom() - client.bottom()};
}

namespace {

// The top-left corner that keeps a frame of that size inside area (its top-left edge
// wins when it is larger).
QPoint KeptInside(QPoint topLeft, QSize frame, const QRect& area)
{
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
    const QSize lowest = minFrame.boundedTo(area.size());
    const QSize frame = area.size().boundedTo(maxFrame).expandedTo(lowest);
    window->setMinimumSize(lowest - extra);
    window->setMaximumSize(maxFrame - extra);
    window->resize(frame - extra);
    // A window's position is its frame's.
    window->move(area.topLeft());
}

QRect MainWindowArea(const QRect& work, int minWidth)
{
    const char* place = std::getenv("QV_WINDOW_PLACE");
    if (place == nullptr)
        return work;
    const int width = std::min(work.width(), std::max(work.width() / 2, minWidth));
    if (std::strcmp(place, "left") == 0)
        return QRect(work.left(), work.top(), width, work.height());
    if (std::strcmp(place, "right") == 0)
        return QRect(work.left() + work.width() - width, work.top(), width, work.height());
    return work;
}
