/*
 * Keeps one view's canvas in step with its window and with the other members. It converts window
 * coordinates to page coordinates and back through the zoom ratio, the centring offset and the
 * scroll position. It runs a mouse and key state machine (m_state, derived from the settings'
 * tool) that draws, selects, moves, resizes and erases objects on the current page of m_doc. Each
 * local change is built as a canvas operation and passed to the settings' sendViewData callback,
 * and received operations are applied to m_doc before the window is asked to repaint. m_selection,
 * m_editObj and m_pointerIcon are raw pointers into page objects, so Forget must drop them before
 * an object is destroyed.
 */
#include "whiteboard/WBCanvasModel.h"

#include <algorithm>

#include "common/TraceLog.h"
#include "whiteboard/IconObj.h"
#include "whiteboard/WBBytes.h"
#include "whiteboard/WBCanvasOps.h"
#include "whiteboard/WBZoom.h"

namespace qv::wb {

// Removes the centring offset and adds the scroll, then undoes the zoom. For example, w=150,
// offset=50, scroll=0 at 50/100 gives v=100 and 100*100/50=200. A zero numerator leaves v
// unscaled. The sum is done in long long and clamped so that large inputs cannot overflow LONG.
LONG WindowToPage(LONG w, LONG offset, LONG scroll, int numerator, int denominator)
{
    const long long v = static_cast<long long>(w) - offset + scroll;
    if (numerator == 0)
        return CDrawObj::ClampCoord(v);
    return CDrawObj::ClampCoord(v * denominator / numerator);
}

// Zooms and then subtracts the scroll. The centring offset is not added here; PaintedPoint adds
// it.
LONG PageToWindow(LONG p, LONG scroll, int numerator, int denominator)
{
    return CDrawObj::ClampCoord(static_cast<long long>(Zoomed(p, numerator, denominator)) - scroll);
}

// A zero numerator or denominator returns the value unchanged. Otherwise the product is formed in
// long long and divided with truncation, so 201 at 50/100 gives 100.
LONG Zoomed(LONG value, int numerator, int denominator)
{
    if (numerator == 0 || denominator == 0)
        return value;
    return CDrawObj::ClampCoord(static_cast<long long>(value) * numerator / denominator);
}

WBRect Zoomed(const WBRect& r, int numerator, int denominator)
{
    return {Zoomed(r.left, numerator, denominator), Zoomed(r.top, numerator, denominator),
            Zoomed(r.right, numerator, denominator), Zoomed(r.bottom, numerator, denominator)};
}

}  // namespace qv::wb

using qv::wb::PageToWindow;
using qv::wb::WindowToPage;
using qv::wb::Zoomed;

namespace {

// Subtracts in long long and clamps, so the difference of two extreme coordinates stays a valid
// coordinate.
WBPoint Minus(WBPoint a, WBPoint b)
{
    return CDrawObj::ClampPoint(static_cast<long long>(a.x) - b.x, static_cast<long long>(a.y) - b.y);
}

// The drawing class of each creating tool (4..15; the text tool 12 is made apart).
DWORD TypeOfTool(int tool)
{
    switch (tool) {
    case WB_TOOL_LINE: return WB_OBJ_LINE;
    case WB_TOOL_ARROW: return WB_OBJ_ARROW;
    case WB_TOOL_RECT: return WB_OBJ_RECT;
    case WB_TOOL_RECTFILL: return WB_OBJ_RECTFILL;
    case WB_TOOL_ROUNDRECT: return WB_OBJ_ROUNDRECT;
    case WB_TOOL_ROUNDRECTFILL: return WB_OBJ_ROUNDRECTFILL;
    case WB_TOOL_ELLIPSE: return WB_OBJ_ELLIPSE;
    case WB_TOOL_ELLIPSEFILL: return WB_OBJ_ELLIPSEFILL;
    case WB_TOOL_POLYGON: return WB_OBJ_POLY;
    case WB_TOOL_POLYLINE: return WB_OBJ_PEN;
    case WB_TOOL_FREEHAND: return WB_OBJ_PENCIL;
    // A result of 0 means no drawing class; CreateToolObject then makes no object for that tool.
    default: return 0;
    }
}

// Depends on the creating tools being numbered contiguously from the icon tool to the freehand
// tool. The icon and text tools are in this range but are not mapped by TypeOfTool.
bool IsCreatingTool(int tool)
{
    return tool >= WB_TOOL_ICON && tool <= WB_TOOL_FREEHAND;
}

// The rectangle spanned by two points, inflated by 1.
WBRect SpanRect(WBPoint a, WBPoint b)
{
    // Two equal points give a 2 by 2 rectangle, e.g. (10,10) and (10,10) give {9,9,11,11}, which
    // IsClick then treats as a click.
    return WBRect{a.x, a.y, b.x, b.y}.Normalized().Inflated(1);
}

bool IsClick(const WBRect& r)
{
    // Matches exactly the rectangles SpanRect makes from a press and release at the same point.
    // For such a click the callers take only the first hit object.
    return r.right - r.left <= 2 && r.bottom - r.top <= 2;
}

// Adds the object's invalid area to what is to be repainted.
void AddArea(WBRect& area, CDrawObj& obj)
{
    WBRect one;
    obj.GetInvalidRect(&one);
    area = area.United(one);
}

}  // namespace

CWBCanvasModel::CWBCanvasModel() = default;

CWBCanvasModel::~CWBCanvasModel() = default;

// The zoom is copied from the settings before the state is derived, because StateFromTool reads
// the tool through m_settings.
void CWBCanvasModel::Attach(ST_WB_DRAW_SETTINGS* settings, IWBCanvasWindow* window)
{
    m_settings = settings;
    m_window = window;
    if (settings) {
        m_numerator = settings->zoomNumerator;
        m_denominator = settings->zoomDenominator;
    }
    StateFromTool();
}

int CWBCanvasModel::Tool() const
{
    return m_settings ? m_settings->tool : WB_TOOL_NONE;
}

// Copies exactly 16 bytes, so key must hold at least 16.
void CWBCanvasModel::SetBoardKey(const BYTE key[16])
{
    std::copy(key, key + 16, m_key);
}

// ---- opening, pages and zoom ----

bool CWBCanvasModel::OpenLocal(DWORD viewId, int argc, const char* const* argv)
{
    // The view id is stored before loading, so sends still name this view even when the load
    // fails.
    m_viewId = viewId;
    if (!m_doc.CreateFromFiles(argc, argv))
        return false;
    // The page size is read before ApplyZoom because a fit zoom and the centring both depend on
    // it.
    m_currentPage = 0;
    m_doc.GetPageSize(&m_pageWidth, &m_pageHeight);
    ApplyZoom();
    return true;
}

int CWBCanvasModel::OpenRemote(DWORD viewId, LONG pageWidth, LONG pageHeight, int pageCount, DWORD namedPages)
{
    // The announced page size is stored before ApplyZoom so the fit and centring use it. The pages
    // are created afterwards, and CreatePages' result is returned as is.
    m_viewId = viewId;
    m_pageWidth = pageWidth;
    m_pageHeight = pageHeight;
    m_currentPage = 0;
    ApplyZoom();
    return m_doc.CreatePages(pageCount, namedPages);
}

void CWBCanvasModel::CloseBoard()
{
    // The in-progress object goes first because it may be the pointer icon and may own a text
    // editor. The other pointers are cleared before the document frees the objects they point to.
    DiscardInProgress();
    m_selection.clear();
    m_editObj = nullptr;
    m_pointerIcon = nullptr;
    m_doc.Clear();
}

bool CWBCanvasModel::SetCurrentPage(int index)
{
    // Rejects an out-of-range index and the page already shown. The selection and edit object are
    // dropped because they belong to the old page.
    if (index < 0 || index >= m_doc.GetPageCount() || index == m_currentPage)
        return false;
    m_currentPage = index;
    m_selection.clear();
    m_editObj = nullptr;
    return true;
}

// Only stores the size; it neither refits the zoom nor repaints.
void CWBCanvasModel::SetPageSize(LONG width, LONG height)
{
    m_pageWidth = width;
    m_pageHeight = height;
}

WBSize CWBCanvasModel::ZoomedPageSize() const
{
    return {Zoomed(m_pageWidth, m_numerator, m_denominator), Zoomed(m_pageHeight, m_numerator, m_denominator)};
}

// The settings' zoom wins over the stored zoom. A non-positive denominator becomes 100, and a zero
// numerator is resolved to a fit zoom in FitAndCentre.
void CWBCanvasModel::ApplyZoom()
{
    if (m_settings) {
        m_numerator = m_settings->zoomNumerator;
        m_denominator = m_settings->zoomDenominator;
    }
    if (m_denominator <= 0)
        m_denominator = 100;
    FitAndCentre();
    if (m_window)
        m_window->PageChanged();
}

// Without a window the client size is 0 by 0, so the offsets stay 0. For example, a client 800
// wide with a zoomed page 600 wide gives offset.x=100.
void CWBCanvasModel::FitAndCentre()
{
    m_offset = {};
    const WBSize client = m_window ? m_window->ClientSize() : WBSize{};
    if (m_numerator == 0)
        m_numerator = qv::wb::FitZoomNumerator(client.cx, client.cy, m_pageWidth, m_pageHeight);
    const WBSize zoomed = ZoomedPageSize();
    if (zoomed.cx < client.cx)
        m_offset.x = (client.cx - zoomed.cx) / 2;
    if (zoomed.cy < client.cy)
        m_offset.y = (client.cy - zoomed.cy) / 2;
}

// The parameters come denominator first. Both are cut to 16 bits as a received WORD would be. A
// zero numerator is accepted and turned into a fit zoom. Unlike ApplyZoom, this does not call
// PageChanged.
void CWBCanvasModel::SetZoom(int denominator, int numerator)
{
    denominator &= 0xFFFF;
    numerator &= 0xFFFF;
    // A received zero denominator would divide by zero; such a zoom is not taken.
    if (denominator == 0)
        return;
    m_numerator = numerator;
    m_denominator = denominator;
    FitAndCentre();
}

// Both coordinates are at least 1, so a click left of or above the page still lands on the page
// edge.
WBPoint CWBCanvasModel::PagePoint(WBPoint w) const
{
    return {std::max<LONG>(1, WindowToPage(w.x, m_offset.x, m_scroll.x, m_numerator, m_denominator)),
            std::max<LONG>(1, WindowToPage(w.y, m_offset.y, m_scroll.y, m_numerator, m_denominator))};
}

// Ignores the centring offset and the minimum of 1. It is used for drag deltas, where a constant
// offset cancels out, and for the rubber band's end points.
WBPoint CWBCanvasModel::RawPoint(WBPoint w) const
{
    return {WindowToPage(w.x, 0, m_scroll.x, m_numerator, m_denominator),
            WindowToPage(w.y, 0, m_scroll.y, m_numerator, m_denominator)};
}

// The inverse of PagePoint without its minimum: zoom, subtract the scroll, then add the offset.
WBPoint CWBCanvasModel::PaintedPoint(WBPoint p) const
{
    return CDrawObj::ClampPoint(
        static_cast<long long>(PageToWindow(p.x, m_scroll.x, m_numerator, m_denominator)) + m_offset.x,
        static_cast<long long>(PageToWindow(p.y, m_scroll.y, m_numerator, m_denominator)) + m_offset.y);
}

// Converts each edge separately and adds no offset; Repaint widens the area before calling it to
// cover the offset.
WBRect CWBCanvasModel::PageToWindowRect(const WBRect& r) const
{
    return {PageToWindow(r.left, m_scroll.x, m_numerator, m_denominator),
            PageToWindow(r.top, m_scroll.y, m_numerator, m_denominator),
            PageToWindow(r.right, m_scroll.x, m_numerator, m_denominator),
            PageToWindow(r.bottom, m_scroll.y, m_numerator, m_denominator)};
}

// ---- repainting ----

void CWBCanvasModel::Repaint(const WBRect& pageArea, bool erase, Change change)
{
    // An empty area and a missing window both make this a no-op.
    if (!m_window || pageArea.IsEmpty())
        return;
    WBRect r = pageArea;
    // The page is painted shifted by the offsets; the wider area covers that shift. On a
    // shrunk page the pointer icon keeps its size and reaches further right and down.
    const long long icon = m_numerator < m_denominator ? 1LL * kIconReach * m_denominator / m_numerator : 0;
    r.right = CDrawObj::ClampCoord(static_cast<long long>(r.right) + 4LL * m_offset.x + icon);
    r.bottom = CDrawObj::ClampCoord(static_cast<long long>(r.bottom) + 4LL * m_offset.y + icon);
    const WBRect window = PageToWindowRect(r);
    // kPage repaints the page with the erase flag, kOverlay only the overlay layer, and kAdded
    // only what was newly added.
    switch (change) {
    case Change::kPage: m_window->InvalidateWindow(window, erase); break;
    case Change::kOverlay: m_window->InvalidateOverlay(window); break;
    case Change::kAdded: m_window->InvalidateAdded(window); break;
    }
}

void CWBCanvasModel::RepaintObject(CDrawObj& obj, bool erase, Change change)
{
    WBRect area;
    AddArea(area, obj);
    Repaint(area, erase, change);
}

// Draws the objects from index first onward, so a caller can paint only objects appended after
// that index.
void CWBCanvasModel::PaintPage(IWBPainter& painter, const WBRect& clip, std::size_t first) const
{
    // GetPage is called through const_cast because the const object is only read here. An
    // out-of-range current page paints nothing.
    const CWBPage* page =
        m_doc.GetPageCount() > m_currentPage ? const_cast<CWBDoc&>(m_doc).GetPage(m_currentPage) : nullptr;
    if (!page)
        return;
    const bool scaled = m_numerator != m_denominator;
    const auto& objects = page->Objects();
    for (std::size_t i = first; i < objects.size(); ++i) {
        const auto& obj = objects[i];
        WBRect bounds;
        // Objects that report no bounds are always drawn. The others are skipped when their zoomed
        // reach misses the clip.
        if (obj->GetBounds(&bounds)) {
            // The pointer icon keeps its size whatever the zoom, so it reaches past its box
            // when the page is shrunk.
            const DWORD type = obj->GetType();
            const WBRect reach = bounds.Inflated(CDrawObj::kRepaintMargin + obj->DrawReach());
            const WBRect drawn = scaled ? Zoomed(reach, m_numerator, m_denominator) : reach;
            if (!drawn.Inflated(type == WB_OBJ_ICON ? kIconReach : 0).Intersects(clip))
                continue;
        }
        if (scaled) {
            obj->DrawScaled(painter, m_numerator, m_denominator);
        } else {
            obj->Draw(painter);
        }
    }
}

// Draws the object being created and the handles of each selected object, using the scaled calls
// whenever the zoom is not 1:1.
void CWBCanvasModel::PaintOverlay(IWBPainter& painter) const
{
    if (m_numerator == m_denominator) {
        if (m_inProgress)
            m_inProgress->Draw(painter);
        for (const CDrawObj* obj : m_selection)
            obj->DrawHandles(painter);
    } else {
        if (m_inProgress)
            m_inProgress->DrawScaled(painter, m_numerator, m_denominator);
        for (const CDrawObj* obj : m_selection)
            obj->DrawHandlesScaled(painter, m_numerator, m_denominator);
    }
}

// ---- editing ----

void CWBCanvasModel::StateFromTool()
{
    // A disabled canvas stays disabled whatever the tool.
    if (!m_drawEnabled) {
        m_state = kDisabled;
        return;
    }
    switch (Tool()) {
    // Choosing the eraser deletes the current selection at once, and the delete is also sent to
    // the others.
    case WB_TOOL_ERASER:
        DeleteSelection();
        m_state = kReadyErase;
        break;
    case WB_TOOL_SELECT: m_state = kReadySelect; break;
    default: m_state = kReadyDraw; break;
    }
}

void CWBCanvasModel::SetDrawEnabled(bool enabled)
{
    if (enabled == m_drawEnabled)
        return;
    if (enabled) {
        m_drawEnabled = true;
        StateFromTool();
        return;
    }
    // Disabling completes a pending action instead of dropping it: a creation is finished and
    // sent, and a handle drag or move is ended and sent. A rubber band is removed by drawing it
    // again at the same points, which MouseMove also relies on.
    switch (m_state) {
    case kCreating: FinishObject(); break;
    case kHandleDrag: EndHandleDrag(); break;
    case kMoving: EndMove(); break;
    case kSelectRect:
    case kEraseRect:
        if (m_window) {
            m_window->ReleaseMouse();
            m_window->DrawRubberBand(m_press, m_last);
        }
        break;
    default: break;
    }
    m_drawEnabled = false;
    m_state = kDisabled;
}

void CWBCanvasModel::OnToolChanged()
{
    // An object still being created is finished first, so it is kept and sent rather than lost.
    // The selection survives only a switch to the select tool.
    if (m_state == kCreating)
        FinishObject();
    if (Tool() != WB_TOOL_SELECT)
        ClearSelection(true);
    StateFromTool();
}

// With repaint, the area of each selected object is repainted with erase so that its handles
// disappear.
void CWBCanvasModel::ClearSelection(bool repaint)
{
    if (repaint) {
        WBRect area;
        for (CDrawObj* obj : m_selection)
            AddArea(area, *obj);
        Repaint(area, true);
    }
    m_selection.clear();
}

bool CWBCanvasModel::OnSelection(const CDrawObj* obj) const
{
    return std::find(m_selection.begin(), m_selection.end(), obj) != m_selection.end();
}

// The ids come in selection order, which is the order the move and delete operations carry.
std::vector<LONG> CWBCanvasModel::SelectionIds() const
{
    std::vector<LONG> ids;
    ids.reserve(m_selection.size());
    for (const CDrawObj* obj : m_selection)
        ids.push_back(obj->GetId());
    return ids;
}

// Drops every pointer this model holds to obj. Callers run it while obj still exists and before
// the object is freed.
void CWBCanvasModel::Forget(const CDrawObj* obj)
{
    m_selection.erase(std::remove(m_selection.begin(), m_selection.end(), obj), m_selection.end());
    if (m_pointerIcon == obj)
        m_pointerIcon = nullptr;
    if (m_editObj == obj)
        m_editObj = nullptr;
}

void CWBCanvasModel::DiscardInProgress()
{
    // Does nothing without an in-progress object. Otherwise the pointer icon reference and a text
    // editor tied to the object are dropped with it.
    if (!m_inProgress)
        return;
    if (m_pointerIcon == m_inProgress.get())
        m_pointerIcon = nullptr;
    if (m_window && m_inProgress->GetType() == WB_OBJ_TEXT)
        m_window->DestroyTextEditor();
    m_inProgress.reset();
}

void CWBCanvasModel::StepResult(int result)
{
    if (!m_inProgress)
        return;
    // kCreateDone finishes and sends the object. Any other result repaints the overlay, and
    // kCreateDiscard also releases the mouse and drops the object, returning to kReadyDraw.
    if (result == CDrawObj::kCreateDone) {
        FinishObject();
        return;
    }
    RepaintObject(*m_inProgress, false, Change::kOverlay);
    if (result == CDrawObj::kCreateDiscard) {
        if (m_window)
            m_window->ReleaseMouse();
        DiscardInProgress();
        m_state = kReadyDraw;
    }
}

std::unique_ptr<CDrawObj> CWBCanvasModel::CreateToolObject(int tool, WBPoint p)
{
    // A new id is taken even when no object is made for the tool.
    const LONG id = CWBDoc::NewObjectId();
    std::unique_ptr<CDrawObj> obj;
    if (tool == WB_TOOL_ICON) {
        if (m_pointerIcon) {
            // One pointer icon per canvas: the old one goes first, for everyone.
            CDrawObj* old = m_pointerIcon;
            m_selection.assign(1, old);
            SendDeleteSelection();
            RepaintObject(*old, false);
            // The returned object is not kept, so it is destroyed at the end of this statement.
            // m_pointerIcon is cleared right after, before it could be used.
            m_doc.RemoveObject(m_currentPage, old->GetId());  // deleted here when found
            m_pointerIcon = nullptr;
            m_selection.clear();
        }
        auto icon = std::make_unique<CIconObj>(id);
        icon->Place(CIconObj::kPointerIconId, p);
        m_pointerIcon = icon.get();
        obj = std::move(icon);
    } else if (tool == WB_TOOL_TEXT) {
        obj = CreateDrawObj(WB_OBJ_TEXT, id);
        // The editor shows the font zoomed; it gets it as the text box will carry it.
        if (m_window && m_settings)
            m_window->OpenTextEditor(PaintedPoint(p), m_settings->font, m_settings->color);
    } else if (const DWORD type = TypeOfTool(tool)) {
        obj = CreateDrawObj(type, id);
    }
    // Every kind made here, the pointer icon included, takes the current colour, pen and fill from
    // the settings.
    if (obj && m_settings) {
        obj->SetColor(&m_settings->color);
        obj->SetPenWidth(m_settings->penWidth);
        obj->SetPenStyle(m_settings->lineStyle);
        obj->SetFillStyle(m_settings->fillStyle);
    }
    return obj;
}

WBRect CWBCanvasModel::TextBox(WBRect box, WBSize need) const
{
    // The editor's box, rounded at a zoom, may lose a pixel of what the text needs.
    box = box.Normalized();
    // The box is widened, never narrowed, to the size the text needs.
    box.right = std::max(box.right, box.left + need.cx);
    box.bottom = std::max(box.bottom, box.top + need.cy);
    // Kept on the page, where it is drawn.
    const auto keep = [](LONG& start, LONG& end, LONG page) {
        // Shifts the box back by at most start, so it never starts before 0. For a page 1000 wide,
        // 950..1100 becomes 850..1000, and 10..1200 becomes 0..1190.
        const LONG back = std::min(start, std::max<LONG>(0, end - page));
        start -= back;
        end -= back;
    };
    if (m_pageWidth > 0)
        keep(box.left, box.right, m_pageWidth);
    if (m_pageHeight > 0)
        keep(box.top, box.bottom, m_pageHeight);
    return box;
}

void CWBCanvasModel::FinishObject()
{
    // Only an object in the kCreating state is finished.
    if (m_state != kCreating || !m_inProgress)
        return;
    if (m_window)
        m_window->ReleaseMouse();
    if (m_inProgress->GetType() == WB_OBJ_TEXT) {
        std::string text;
        WBRect box;
        WBSize need;
        // The editor's text is taken before the editor is destroyed. A missing editor or empty
        // text discards the object without sending anything.
        const bool has = m_window && m_window->TakeTextEditor(&text, &box, &need);
        if (m_window)
            m_window->DestroyTextEditor();
        if (!has || text.empty()) {
            m_inProgress.reset();
            m_state = kReadyDraw;
            return;
        }
        if (m_settings)
            m_inProgress->SetFont(&m_settings->font);
        m_inProgress->SetText(text);
        // The editor box is in window coordinates and is converted with the offset, but without
        // PagePoint's minimum of 1.
        m_inProgress->SetBox(TextBox({WindowToPage(box.left, m_offset.x, m_scroll.x, m_numerator, m_denominator),
                                      WindowToPage(box.top, m_offset.y, m_scroll.y, m_numerator, m_denominator),
                                      WindowToPage(box.right, m_offset.x, m_scroll.x, m_numerator, m_denominator),
                                      WindowToPage(box.bottom, m_offset.y, m_scroll.y, m_numerator, m_denominator)},
                                     need));
    }
    // The raw pointer is taken before the move, because ownership passes to the document. The
    // object is added, then sent, then repainted.
    CDrawObj* obj = m_inProgress.get();
    if (m_doc.GetPage(m_currentPage)) {
        m_doc.AddObject(m_currentPage, std::move(m_inProgress));
        SendAddObject(*obj);
        RepaintObject(*obj, false, Change::kAdded);
    } else {
        // Without a current page the object is dropped and nothing is sent.
        DiscardInProgress();
    }
    m_state = kReadyDraw;
}

void CWBCanvasModel::LButtonDown(WBPoint window, bool ctrl)
{
    if (!m_drawEnabled)
        return;
    const WBPoint p = PagePoint(window);
    const WBPoint r = RawPoint(window);
    const int tool = Tool();
    if (tool == WB_TOOL_ERASER) {
        if (m_window)
            m_window->CaptureMouse();
        // The erase span uses page points, while the band uses raw points that are drawn in the
        // window.
        m_start = p;
        m_press = m_last = r;
        m_state = kEraseRect;
    } else if (tool == WB_TOOL_SELECT) {
        if (m_window)
            m_window->CaptureMouse();
        m_press = m_last = r;
        m_start = p;
        // With Ctrl the press always starts a toggling rubber band, even over a selected object.
        if (ctrl) {
            m_state = kSelectRect;
            return;
        }
        // Handles have priority over object bodies, and body hits have priority over a new rubber
        // band. CursorAt shows the same order.
        for (CDrawObj* obj : m_selection) {
            const int handle = obj->HitTestHandle(p);
            if (handle >= 0) {
                m_editObj = obj;
                m_handle = handle;
                m_state = kHandleDrag;
                return;
            }
        }
        const bool onSelected =
            std::any_of(m_selection.begin(), m_selection.end(), [&](CDrawObj* obj) { return obj->HitTest(p); });
        m_state = onSelected ? kMoving : kSelectRect;
    } else if (IsCreatingTool(tool)) {
        // A press during creation goes to the object in progress, which lets a shape take several
        // clicks before it is done.
        if (m_inProgress && m_state == kCreating) {
            StepResult(m_inProgress->CreateLButtonDown(p));
            return;
        }
        auto obj = CreateToolObject(tool, p);
        if (!obj)
            return;
        DiscardInProgress();
        m_inProgress = std::move(obj);
        m_state = kCreating;
        // A text object skips the button-down step and waits for its editor. Other objects capture
        // the mouse only when they want more input.
        if (tool != WB_TOOL_TEXT) {
            const int result = m_inProgress->CreateLButtonDown(p);
            if (result == CDrawObj::kCreateGoOn && m_window)
                m_window->CaptureMouse();
            StepResult(result);
        }
    }
}

void CWBCanvasModel::LButtonUp(WBPoint window, bool ctrl)
{
    if (!m_drawEnabled)
        return;
    const WBPoint p = PagePoint(window);
    const int tool = Tool();
    // The eraser removes the objects meeting the span from the press point to the release point,
    // then returns to kReadyErase.
    if (tool == WB_TOOL_ERASER && m_state == kEraseRect) {
        if (m_window) {
            m_window->ReleaseMouse();
            m_window->DrawRubberBand(m_press, m_last);
        }
        EraseInRect(m_start, p);
        m_state = kReadyErase;
    } else if (tool == WB_TOOL_SELECT) {
        if (m_state == kHandleDrag) {
            EndHandleDrag();
        } else if (m_state == kMoving) {
            EndMove();
        } else if (m_state == kSelectRect) {
            if (m_window) {
                m_window->ReleaseMouse();
                m_window->DrawRubberBand(m_press, m_last);
            }
            SelectInRect(m_start, p, ctrl);
        }
        // Whatever the select state was, the release leaves the canvas in kReadySelect.
        m_state = kReadySelect;
    } else if (IsCreatingTool(tool) && m_state == kCreating && m_inProgress) {
        StepResult(m_inProgress->CreateLButtonUp(p));
    }
}

void CWBCanvasModel::MouseMove(WBPoint window, bool)
{
    // The pointer position is tracked even while drawing is disabled, so PointerTick keeps
    // following the mouse.
    m_lastMouse = {WindowToPage(window.x, m_offset.x, m_scroll.x, m_numerator, m_denominator),
                   WindowToPage(window.y, m_offset.y, m_scroll.y, m_numerator, m_denominator)};
    if (!m_drawEnabled)
        return;
    const WBPoint p = PagePoint(window);
    const WBPoint r = RawPoint(window);
    const int tool = Tool();
    const bool band =
        (tool == WB_TOOL_ERASER && m_state == kEraseRect) || (tool == WB_TOOL_SELECT && m_state == kSelectRect);
    if (band) {
        // The old band is drawn again to remove it before the new one is drawn.
        if (m_window)
            m_window->DrawRubberBand(m_press, m_last);
        m_last = r;
        if (m_window)
            m_window->DrawRubberBand(m_press, m_last);
    } else if (tool == WB_TOOL_SELECT && m_state == kHandleDrag && m_editObj) {
        // Each move applies only the step since m_last. The whole drag from m_press is sent once,
        // when the drag ends.
        m_editObj->MoveHandle(m_handle, Minus(r, m_last));
        m_last = r;
        RepaintObject(*m_editObj, false);
    } else if (tool == WB_TOOL_SELECT && m_state == kMoving) {
        const WBPoint delta = Minus(r, m_last);
        m_last = r;
        OffsetSelection(delta);
    } else if (IsCreatingTool(tool) && m_state == kCreating && m_inProgress) {
        StepResult(m_inProgress->CreateMouseMove(p));
    }
}

void CWBCanvasModel::RButtonDown(WBPoint window)
{
    if (!m_drawEnabled || !IsCreatingTool(Tool()) || m_state != kCreating || !m_inProgress)
        return;
    // Right-button steps go to the in-progress object with raw points, without the minimum of 1.
    StepResult(m_inProgress->CreateRButtonDown(RawPoint(window)));
}

void CWBCanvasModel::RButtonUp(WBPoint window)
{
    if (!m_drawEnabled || !IsCreatingTool(Tool()) || m_state != kCreating || !m_inProgress)
        return;
    StepResult(m_inProgress->CreateRButtonUp(RawPoint(window)));
}

bool CWBCanvasModel::KeyDown(int vk)
{
    // These are the Windows virtual-key codes for Escape and Delete.
    constexpr int kEscape = 0x1B, kDelete = 0x2E;
    if (!m_drawEnabled)
        return false;
    if (vk == kEscape) {
        // Escape does not cancel a text object, because its editor handles its own keys. false
        // then means the key was not used here.
        if (m_state != kCreating || !m_inProgress || m_inProgress->GetType() == WB_OBJ_TEXT)
            return false;
        if (m_window)
            m_window->ReleaseMouse();
        RepaintObject(*m_inProgress, false, Change::kOverlay);
        DiscardInProgress();
        m_state = kReadyDraw;
        return true;
    }
    if (vk == kDelete) {
        // Delete reports the key as used even when the selection is empty.
        DeleteSelection();
        return true;
    }
    return false;
}

void CWBCanvasModel::EndHandleDrag()
{
    if (m_state != kHandleDrag || !m_editObj)
        return;
    // The last step is taken from the current cursor position. The state is not changed here; the
    // callers set it afterwards.
    const WBPoint r = RawPoint(m_window ? m_window->CursorPos() : WBPoint{});
    if (m_window)
        m_window->ReleaseMouse();
    m_editObj->MoveHandle(m_handle, Minus(r, m_last));
    RepaintObject(*m_editObj, false);
    const WBPoint whole = Minus(r, m_press);
    // The others get the whole drag as one resize. A press at (100,100) and a release at (130,90)
    // send dx 30 and dy -10.
    SendResize(m_editObj->GetId(), static_cast<WORD>(m_handle), whole.x, whole.y);
    m_editObj = nullptr;
}

void CWBCanvasModel::EndMove()
{
    if (m_state != kMoving)
        return;
    const WBPoint r = RawPoint(m_window ? m_window->CursorPos() : WBPoint{});
    if (m_window)
        m_window->ReleaseMouse();
    // The whole move from the press point is sent, while locally only the remainder since the last
    // MouseMove is applied.
    const WBPoint whole = Minus(r, m_press);
    SendMoveSelection(whole.x, whole.y);
    OffsetSelection(Minus(r, m_last));
}

void CWBCanvasModel::OffsetSelection(WBPoint delta)
{
    WBRect area;
    for (CDrawObj* obj : m_selection) {
        obj->Offset(delta);
        AddArea(area, *obj);
    }
    Repaint(area, false);
}

void CWBCanvasModel::SelectInRect(WBPoint a, WBPoint b, bool ctrl)
{
    CWBPage* page = Page();
    if (!page)
        return;
    const WBRect rect = SpanRect(a, b);
    const bool click = IsClick(rect);
    WBRect area;
    // Without Ctrl the selection is replaced, and its old area is repainted so its handles are
    // erased. With Ctrl each hit object is toggled.
    if (!ctrl) {
        for (CDrawObj* obj : m_selection)
            AddArea(area, *obj);
        m_selection.clear();
    }
    for (const auto& owned : page->Objects()) {
        CDrawObj* obj = owned.get();
        if (!obj->IntersectsRect(rect))
            continue;
        if (ctrl && OnSelection(obj)) {
            m_selection.erase(std::find(m_selection.begin(), m_selection.end(), obj));
        } else {
            m_selection.push_back(obj);
        }
        AddArea(area, *obj);
        // For a click only the first hit object is taken, in page order.
        if (click)
            break;
    }
    Repaint(area, true);
}

void CWBCanvasModel::EraseInRect(WBPoint a, WBPoint b)
{
    CWBPage* page = Page();
    if (!page)
        return;
    const WBRect rect = SpanRect(a, b);
    const bool click = IsClick(rect);
    // The selection is always replaced by the hit objects, so an eraser stroke that hits nothing
    // still drops the old selection.
    m_selection.clear();
    for (const auto& owned : page->Objects()) {
        if (!owned->IntersectsRect(rect))
            continue;
        m_selection.push_back(owned.get());
        if (click)
            break;
    }
    if (m_selection.empty())
        return;
    DeleteSelection();
}

void CWBCanvasModel::DeleteSelection()
{
    if (m_selection.empty())
        return;
    // The delete is sent while the selection still holds the ids. The list is copied because the
    // selection is cleared before the removals.
    SendDeleteSelection();
    WBRect area;
    const std::vector<CDrawObj*> doomed = m_selection;
    m_selection.clear();
    for (CDrawObj* obj : doomed) {
        auto owned = m_doc.RemoveObject(m_currentPage, obj->GetId());
        // Objects not found on the current page are skipped and not repainted.
        if (!owned)
            continue;
        AddArea(area, *owned);
        Forget(owned.get());
    }
    Repaint(area, true);
}

int CWBCanvasModel::CursorAt(WBPoint window, bool ctrl) const
{
    switch (m_state) {
    case kReadyDraw:
    case kCreating: return kCursorDraw;
    case kHandleDrag: return m_editObj ? m_editObj->GetHandleCursor(m_handle) : kCursorArrow;
    case kMoving: return kCursorMove;
    case kReadySelect: {
        if (!ctrl) {
            const WBPoint p = PagePoint(window);
            for (const CDrawObj* obj : m_selection) {
                const int handle = obj->HitTestHandle(p);
                if (handle >= 0)
                    return obj->GetHandleCursor(handle);
            }
            for (const CDrawObj* obj : m_selection) {
                if (obj->HitTest(p))
                    return kCursorMove;
            }
        }
        return kCursorSelect;
    }
    case kSelectRect: return kCursorSelect;
    case kReadyErase:
    case kEraseRect: return kCursorErase;
    default: return kCursorArrow;
    }
}

// ---- operations sent ----

void CWBCanvasModel::Send(const std::vector<BYTE>& op)
{
    // Empty operations and missing callbacks send nothing. The operation is copied into the shared
    // scratch buffer under its lock, and the callback receives that buffer.
    if (op.empty() || !m_settings || !m_settings->sendViewData)
        return;
    std::lock_guard<std::mutex> lock(m_settings->scratchLock);
    m_settings->scratch.assign(op.begin(), op.end());
    m_settings->sendViewData(m_viewId, m_settings->scratch.data(), m_settings->scratch.size());
}

void CWBCanvasModel::SendAddObject(const CDrawObj& obj)
{
    Send(CWBCanvasOps::BuildAddObject(static_cast<WORD>(m_currentPage), obj));
}

void CWBCanvasModel::SendDeleteSelection()
{
    Send(CWBCanvasOps::BuildDelete(static_cast<WORD>(m_currentPage), SelectionIds()));
}

void CWBCanvasModel::SendMoveSelection(LONG dx, LONG dy)
{
    Send(CWBCanvasOps::BuildMove(static_cast<WORD>(m_currentPage), dx, dy, SelectionIds()));
}

void CWBCanvasModel::SendResize(LONG id, WORD handle, LONG dx, LONG dy)
{
    Send(CWBCanvasOps::BuildResize(static_cast<WORD>(m_currentPage), id, handle, dx, dy));
}

void CWBCanvasModel::SendScroll(int hpos, int hrange, int vpos, int vrange)
{
    // An axis without range is sent as position 0 and range 0, which the receiving side maps to 0.
    const bool h = hrange > 0;
    const bool v = vrange > 0;
    Send(CWBCanvasOps::BuildScroll(static_cast<WORD>(m_currentPage), static_cast<WORD>(h ? hpos : 0),
                                   static_cast<WORD>(h ? hrange : 0), static_cast<WORD>(v ? vpos : 0),
                                   static_cast<WORD>(v ? vrange : 0)));
}

void CWBCanvasModel::SendAllObjects()
{
    // Sends one add operation for each object of each page, in page and drawing order.
    for (int i = 0; i < m_doc.GetPageCount(); ++i) {
        for (const auto& obj : m_doc.GetPage(i)->Objects()) {
            Send(CWBCanvasOps::BuildAddObject(static_cast<WORD>(i), *obj));
        }
    }
}

bool CWBCanvasModel::PointerTick()
{
    // Sends only when the mouse page position has changed since the last send, and reports whether
    // it did.
    if (m_lastMouse == m_lastPointerSent)
        return false;
    const WBSize client = m_window ? m_window->ClientSize() : WBSize{};
    // Built apart from the scratch buffer: the pointer does not take the lock.
    const auto op = CWBCanvasOps::BuildPointer(static_cast<WORD>(m_currentPage), client.cx, client.cy, m_lastMouse);
    if (m_settings && m_settings->sendViewData)
        m_settings->sendViewData(m_viewId, op.data(), op.size());
    // The position is marked as sent even when there is no callback, so it is not retried.
    m_lastPointerSent = m_lastMouse;
    return true;
}

// ---- operations received ----

void CWBCanvasModel::ProcessMovePage(const BYTE* data, std::size_t size)
{
    if (!data || size == 0)
        return;
    const BYTE op = data[0];
    if (op == CWBCanvasOps::kScroll) {
        // A scroll operation needs 11 bytes: 3 bytes of header followed by four WORDs.
        if (size < 11) {
            g_TraceLog.Write("CWBView::ProcessMovePage receive error data size=%d\n", static_cast<int>(size));
            return;
        }
        qv::wb::ByteReader in(data + 3, size - 3);
        const WORD hpos = in.U16(), hrange = in.U16(), vpos = in.U16(), vrange = in.U16();
        int localH = 0, localHRange = 0, localV = 0, localVRange = 0;
        if (!m_window)
            return;
        m_window->GetScrollInfo(&localH, &localHRange, &localV, &localVRange);
        // Maps the remote position onto the local scroll range. Position 50 of 200 with a local
        // range of 400 gives 100. With no remote range, any non-zero position goes to the end of
        // the local range.
        auto axis = [](int localRange, WORD pos, WORD range) {
            if (range)
                return static_cast<int>(static_cast<long long>(localRange) * pos / range);
            return pos ? localRange : 0;
        };
        m_window->ScrollTo(axis(localHRange, hpos, hrange), axis(localVRange, vpos, vrange));
        return;
    }
    // Only operations numbered from kAdd to kResize are applied, which relies on that numbering.
    if (op < CWBCanvasOps::kAdd || op > CWBCanvasOps::kResize)
        return;
    auto result = CWBCanvasOps::Apply([this](WORD page) { return m_doc.GetPage(page); }, data, size);
    if (!result.applied)
        return;
    for (CDrawObj* added : result.added) {
        // A received icon becomes this canvas's pointer icon.
        if (added->GetType() == WB_OBJ_ICON)
            m_pointerIcon = added;
    }
    // The removed objects are still held by the result, so Forget runs before they are freed.
    for (const auto& removed : result.removed)
        Forget(removed.get());
    const bool onCurrent = std::find(result.pagesTouched.begin(), result.pagesTouched.end(),
                                     static_cast<WORD>(m_currentPage)) != result.pagesTouched.end();
    // Repaints only when the current page was touched. Only a move erases, and an add uses kAdded.
    if (onCurrent)
        Repaint(result.area, op == CWBCanvasOps::kMove, op == CWBCanvasOps::kAdd ? Change::kAdded : Change::kPage);
}

std::optional<WBPoint> CWBCanvasModel::RemotePointer(const BYTE* data, std::size_t size) const
{
    // More than 18 bytes are needed: 3 bytes of header and four 32-bit fields.
    if (!data || size <= 18 || data[0] != CWBCanvasOps::kPointer)
        return std::nullopt;
    const WBSize client = m_window ? m_window->ClientSize() : WBSize{};
    if (client.cx <= 0 || client.cy <= 0)
        return std::nullopt;
    qv::wb::ByteReader in(data + 3, size - 3);
    const LONG cw = in.I32(), ch = in.I32(), x = in.I32(), y = in.I32();
    // The sender's client size is only checked for being non-zero. The point is then mapped
    // through this canvas's zoom, scroll and offset.
    if (cw == 0 || ch == 0)
        return std::nullopt;
    return PaintedPoint({x, y});
}
