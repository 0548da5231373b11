#pragma once
// Where top-level windows open: dialogs centred on the window they belong to (or on the
// screen), kept inside the screen's work area, and the main window's frame fitted into
// the work area with the title bar and the bottom edge on screen.

#include <QRect>
#include <QSize>

class QWidget;

// The available geometry (the screen less panels and docks) of the screen the window,
// or else its parent, is on; the primary screen's when neither says.
QRect WorkAreaOf(const QWidget* window);

// The frame's extent around the client area on each side (0 until the window system
// has decorated the window).
struct FrameMargins {
    int left = 0, top = 0, right = 0, bottom = 0;
    bool operator==(const FrameMargins&) const = default;
};
FrameMargins FrameMarginsOf(const QWidget* window);

// Moves the window so that its frame is centred on its parent's window (on the work
// area when it has none or that is hidden), then pushes it into the work area.
void CentreOnParent(QWidget* window);

// Sizes and moves the window so that its whole frame lies in area, as large as area
// allows within frame sizes minFrame..maxFrame (a smaller area wins over minFrame),
// its frame's top-left corner at area's. Sets the client size limits to match.
void FitFrameInto(QWidget* window, const QRect& area, QSize minFrame, QSize maxFrame);

// The part of the work area a main window takes: all of it, or, when the environment's
// QV_WINDOW_PLACE names a place (several windows on one screen, as the demo runs them), a
// half of it: "left" (or "0") the left half, "right" (or "1") the right half, "2" the middle,
// and so on round again. A half narrower than minSize's width grows to it; a window that then
// overlaps earlier ones starts kMenuClearance lower per window it overlaps, so the menu bars
// at their tops stay uncovered, but not so low that it gets shorter than minSize's height.
constexpr int kMenuClearance = 64;
QRect MainWindowArea(const QRect& workArea, QSize minSize);

// Where a secondary program's window (the recording player) opens beside such windows: a
// rect of size centred at the bottom of the work area, below their menu bars; null when
// QV_WINDOW_PLACE is not set.
QRect SecondaryWindowArea(const QRect& workArea, QSize size);
