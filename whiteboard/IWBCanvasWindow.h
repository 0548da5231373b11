#pragma once
// What the canvas rules (CWBCanvasModel) ask of the window that shows them: the mouse
// capture, repainting, the in-place text editor, the rubber band and scrolling.
// The Qt canvas implements it; tests record the calls. UI thread only; no call may
// re-enter the model.

#include <cstddef>
#include <string>

#include "whiteboard/WBTypes.h"

class IWBCanvasWindow {
public:
    virtual void CaptureMouse() = 0;
    virtual void ReleaseMouse() = 0;
    // A window rectangle to repaint (without the centring offsets); erase repaints the
    // background too.
    virtual void InvalidateWindow(const WBRect& windowRect, bool erase) = 0;
    // Only what is drawn over the page changed there (the object being drawn).
    virtual void InvalidateOverlay(const WBRect& windowRect) { InvalidateWindow(windowRect, false); }
    // Objects were put on top of the page's others there; nothing under them changed.
    virtual void InvalidateAdded(const WBRect& windowRect) { InvalidateWindow(windowRect, false); }
    virtual void InvalidateAll() = 0;
    // Opens the in-place editor (replacing one that is open) at a window position, with the
    // font as the text box will carry it (page pixels; the editor shows it zoomed).
    virtual void OpenTextEditor(WBPoint windowPos, const LOGFONTA& font, COLORREF color) = 0;
    // The editor's text (UTF-8), its rectangle in client coordinates and the page pixels
    // the text needs to be drawn whole; false without an editor. The editor stays until
    // DestroyTextEditor.
    virtual bool TakeTextEditor(std::string* utf8, WBRect* windowRect, WBSize* pageSize) = 0;
    virtual void DestroyTextEditor() = 0;
    virtual bool HasTextEditor() const = 0;
    // The mouse position in client coordinates.
    virtual WBPoint CursorPos() const = 0;
    // Draws the exclusive-or band between two raw page points; drawing the same twice
    // erases it.
    virtual void DrawRubberBand(WBPoint from, WBPoint to) = 0;
    // Scrolls to the positions (zoomed pixels) and sets both scroll bars.
    virtual void ScrollTo(int x, int y) = 0;
    // The scroll bars' positions and ranges (maximum - minimum).
    virtual void GetScrollInfo(int* hpos, int* hrange, int* vpos, int* vrange) const = 0;
    virtual WBSize ClientSize() const = 0;
    // The zoomed page size or the offsets changed: the window updates its scroll range.
    virtual void PageChanged() = 0;

protected:
    virtual ~IWBCanvasWindow() = default;
};
