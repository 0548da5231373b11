#pragma once
// The rules of a canvas without its window: the board's document and current page, the
// zoom and the mapping between window and page coordinates, the mouse state machine of
// the fifteen tools with the selection and the object in progress, and the canvas
// operations sent for local changes and applied when received. The window it is attached
// to (IWBCanvasWindow) paints, scrolls and hosts the text editor. UI thread only.
//
// Coordinates: page = pixels of the page at 100 %; window = the client area. With zoom
// n/d, scroll position s and centring offset o:
//   window -> page: ((w - o) + s) * d / n   (w - o + s when n is 0)
//   page -> window: p * n / d - s           (+ o for what is painted)
// Integer arithmetic, numerator first, truncating toward zero.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "whiteboard/IWBCanvasWindow.h"
#include "whiteboard/WBDoc.h"
#include "whiteboard/WBDrawSettings.h"

class IWBPainter;

namespace qv::wb {
// The mapping above, one axis.
LONG WindowToPage(LONG w, LONG offset, LONG scroll, int numerator, int denominator);
LONG PageToWindow(LONG p, LONG scroll, int numerator, int denominator);
// value * numerator / denominator (the zoomed size), value when the zoom is not usable.
LONG Zoomed(LONG value, int numerator, int denominator);
WBRect Zoomed(const WBRect& r, int numerator, int denominator);
}  // namespace qv::wb

class CWBCanvasModel {
public:
    // Mouse states.
    enum MouseState : int {
        kDisabled = 0,
        kReadyDraw = 1,
        kCreating = 2,
        kHandleDrag = 3,
        kMoving = 4,
        kReadySelect = 5,
        kSelectRect = 6,
        kReadyErase = 7,
        kEraseRect = 8,
    };
    // Cursors: 0 arrow, 1 four-way move, 2 north-south, 3 west-east, 4 north-west/south-
    // east, 5 north-east/south-west (the objects' handle-cursor kinds), or a skin cursor id.
    enum Cursor : int {
        kCursorArrow = 0,
        kCursorMove = 1,
        kCursorErase = 900,
        kCursorSelect = 901,
        kCursorDraw = 902,
    };
    static constexpr int kEditorMaxBytes = 256;
    static constexpr COLORREF kRubberBandColor = 0x0000FF;
    // Window pixels the pointer icon may reach past its box when the page is shrunk.
    static constexpr LONG kIconReach = 32;

    CWBCanvasModel();
    ~CWBCanvasModel();
    CWBCanvasModel(const CWBCanvasModel&) = delete;
    CWBCanvasModel& operator=(const CWBCanvasModel&) = delete;

    // The settings outlive the model; the window is the one showing it.
    void Attach(ST_WB_DRAW_SETTINGS* settings, IWBCanvasWindow* window);
    ST_WB_DRAW_SETTINGS* Settings() const { return m_settings; }

    // Opening and closing.
    bool OpenLocal(DWORD viewId, int argc, const char* const* argv);
    int OpenRemote(DWORD viewId, LONG pageWidth, LONG pageHeight, int pageCount, DWORD namedPages);
    void CloseBoard();
    CWBDoc& Doc() { return m_doc; }
    const CWBDoc& Doc() const { return m_doc; }
    DWORD ViewId() const { return m_viewId; }
    void SetViewId(DWORD id) { m_viewId = id; }
    const BYTE* BoardKey() const { return m_key; }
    void SetBoardKey(const BYTE key[16]);

    // Pages and zoom.
    int CurrentPage() const { return m_currentPage; }
    CWBPage* Page() { return m_doc.GetPage(m_currentPage); }
    // Makes the page current; false for an index outside the document or the current one.
    bool SetCurrentPage(int index);
    LONG PageWidth() const { return m_pageWidth; }
    LONG PageHeight() const { return m_pageHeight; }
    // A background picture of another size gives the page its size.
    void SetPageSize(LONG width, LONG height);
    int ZoomNumerator() const { return m_numerator; }
    int ZoomDenominator() const { return m_denominator; }
    // Takes the zoom from the settings, fits when it is 0 and centres the zoomed page.
    void ApplyZoom();
    // The canvas's own zoom from a received record; the settings stay unchanged.
    void SetZoom(int denominator, int numerator);
    WBSize ZoomedPageSize() const;
    WBPoint Offsets() const { return m_offset; }
    // The scroll position the window shows (zoomed pixels).
    void SetScrollPos(int x, int y) { m_scroll = {x, y}; }
    WBPoint ScrollPos() const { return m_scroll; }
    // Window point -> page point (offsets removed, clamped to at least 1) and the raw point.
    WBPoint PagePoint(WBPoint window) const;
    WBPoint RawPoint(WBPoint window) const;
    // Page point -> window point where it is painted (with the offsets).
    WBPoint PaintedPoint(WBPoint page) const;
    // Page rectangle -> window rectangle (without the offsets).
    WBRect PageToWindowRect(const WBRect& page) const;

    // Editing.
    int State() const { return m_state; }
    bool DrawEnabled() const { return m_drawEnabled; }
    void SetDrawEnabled(bool enabled);
    void OnToolChanged();
    void LButtonDown(WBPoint window, bool ctrl);
    void LButtonUp(WBPoint window, bool ctrl);
    void MouseMove(WBPoint window, bool ctrl);
    void RButtonDown(WBPoint window);
    void RButtonUp(WBPoint window);
    // Escape (0x1B) and Delete (0x2E); true when the key was used.
    bool KeyDown(int vk);
    int CursorAt(WBPoint window, bool ctrl) const;
    void DeleteSelection();
    // The in-place editor's text box finished (another tool, Escape does not end it).
    void FinishObject();
    // A finished text box's page box: the editor's, at least as large as the text needs
    // and kept on the page.
    WBRect TextBox(WBRect box, WBSize need) const;
    const std::vector<CDrawObj*>& Selection() const { return m_selection; }
    CDrawObj* InProgress() const { return m_inProgress.get(); }
    CDrawObj* PointerIcon() const { return m_pointerIcon; }

    // Painting at the canvas's zoom, origin at the page's top-left. The current page's
    // objects whose drawing may reach into clip (zoomed page pixels); the others are not
    // drawn at all, so a small area of a full page is quick.
    // first: the index of the first object to draw (those below it are left as they are).
    void PaintPage(IWBPainter& painter, const WBRect& clip, std::size_t first = 0) const;
    // What is drawn over the page: the object in progress and the selection's handles.
    void PaintOverlay(IWBPainter& painter) const;

    // Operations sent for local changes (through the settings' callback).
    void SendAddObject(const CDrawObj& obj);
    void SendDeleteSelection();
    void SendMoveSelection(LONG dx, LONG dy);
    void SendResize(LONG id, WORD handle, LONG dx, LONG dy);
    void SendScroll(int hpos, int hrange, int vpos, int vrange);
    void SendAllObjects();
    // One pointer tick: sends the pointer operation when the mouse moved since the last
    // one sent; true when sent.
    bool PointerTick();
    WBPoint LastMousePos() const { return m_lastMouse; }

    // Received operations 1 to 5.
    void ProcessMovePage(const BYTE* data, std::size_t size);
    // Operation 6: the window position of the marker's centre, or nothing.
    std::optional<WBPoint> RemotePointer(const BYTE* data, std::size_t size) const;

private:
    void Send(const std::vector<BYTE>& op);
    // Offsets reset, the fitting zoom when the numerator is 0, the zoomed page centred.
    void FitAndCentre();
    void StateFromTool();
    void StepResult(int result);
    void DiscardInProgress();
    std::unique_ptr<CDrawObj> CreateToolObject(int tool, WBPoint p);
    void EndHandleDrag();
    void EndMove();
    // Moves every selected object and repaints them.
    void OffsetSelection(WBPoint delta);
    void SelectInRect(WBPoint a, WBPoint b, bool ctrl);
    void EraseInRect(WBPoint a, WBPoint b);
    void ClearSelection(bool repaint);
    void Forget(const CDrawObj* obj);
    // What changed in an area: the page, only what is drawn over it, or objects put on top.
    enum class Change { kPage, kOverlay, kAdded };
    void Repaint(const WBRect& pageArea, bool erase, Change change = Change::kPage);
    void RepaintObject(CDrawObj& obj, bool erase, Change change = Change::kPage);
    std::vector<LONG> SelectionIds() const;
    bool OnSelection(const CDrawObj* obj) const;
    int Tool() const;

    ST_WB_DRAW_SETTINGS* m_settings = nullptr;
    IWBCanvasWindow* m_window = nullptr;
    CWBDoc m_doc;
    DWORD m_viewId = 0;
    BYTE m_key[16] = {};
    int m_currentPage = 0;
    LONG m_pageWidth = 0;
    LONG m_pageHeight = 0;
    int m_numerator = 100;
    int m_denominator = 100;
    WBPoint m_offset;
    WBPoint m_scroll;

    int m_state = kReadyDraw;
    bool m_drawEnabled = true;
    std::unique_ptr<CDrawObj> m_inProgress;
    std::vector<CDrawObj*> m_selection;  // objects of the current page, not owned
    CDrawObj* m_editObj = nullptr;       // under handle drag
    int m_handle = -1;
    WBPoint m_press, m_last;  // raw page points
    WBPoint m_start;          // page point
    CDrawObj* m_pointerIcon = nullptr;

    WBPoint m_lastMouse{-1, -1};
    WBPoint m_lastPointerSent{-1, -1};
};
