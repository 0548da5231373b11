/*
 * Keeps every whiteboard canvas the frame has open, shows one at a time and passes frame-wide
 * changes to all of them. A canvas is built hidden by MakeCanvas and opened as a local or remote
 * board. Only then is it adopted into m_views, which bumps m_created; a failed open is torn down
 * through Destroy. SelectView swaps which outer window is shown, and PlaceCurrent sizes it to the
 * whole client area. With no canvas on show, paintEvent fills the area with the board colour, and
 * m_defaultTitled lets RetitleDefaultViews rename canvases that carry the language text.
 */
#include "whiteboard/ui/WBViewManView.h"

#include <QPainter>
#include <algorithm>
#include <sys/syscall.h>
#include <unistd.h>

#include "common/LangText.h"
#include "common/ui/SkinScrollFrame.h"
#include "platform/Clock.h"
#include "whiteboard/ui/WBModule.h"
#include "whiteboard/ui/WBView.h"

namespace {

QColor WBBackColor()
{
    // g_crWBBack is a packed COLORREF; GetRValue, GetGValue and GetBValue split it into the three
    // channels QColor takes.
    return QColor(GetRValue(g_crWBBack), GetGValue(g_crWBBack), GetBValue(g_crWBBack));
}

// The language text carries one %d for the number; it is filled in as text, so a language
// file cannot hand printf other conversions.
std::string DefaultTitle(int number)
{
    return FormatLangInts(LoadLangString("IDS_WB"), {number});
}

// The window that stands for the canvas in the manager: its skinned scroll frame once
// it has one.
QWidget* Outer(CWBView* view)
{
    // GetSkinScrollFrame gives null until scroll bars are attached to the canvas, and the bare
    // canvas is used then.
    if (CSkinScrollFrame* frame = GetSkinScrollFrame(view))
        return frame;
    return view;
}

}  // namespace

CWBViewManView::CWBViewManView(QWidget* parent) : QWidget(parent)
{
    // With an opaque paint event Qt does not clear the area first, so paintEvent must fill
    // whatever a canvas does not cover.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

CWBViewManView::~CWBViewManView()
{
    CloseAll();
}

DWORD CWBViewManView::NewViewId() const
{
    const DWORD tid = static_cast<DWORD>(syscall(SYS_gettid));
    // The sum uses DWORD arithmetic, which wraps. Example: count 2, tick 0x1234 and thread 100
    // give 2 + 0x12340000 + 25600. The count is read before Adopt bumps it, so the first canvas
    // adds 0.
    return static_cast<DWORD>(m_created) + (qv::GetTickCount() << 16) + tid * 256u;
}

CWBView* CWBViewManView::MakeCanvas(ST_WB_DRAW_SETTINGS* settings)
{
    auto* view = new CWBView(this);
    const WBRect whole{0, 0, width(), height()};
    // The canvas starts at the manager's current size; if CreateCanvas fails it is deleted
    // directly, since it is in no list or map yet.
    if (!view->CreateCanvas(settings, whole, this)) {
        delete view;
        return nullptr;
    }
    view->OnInitialUpdate();
    Outer(view)->hide();
    return view;
}

void CWBViewManView::Adopt(CWBView* view)
{
    // The count grows only on a successful open, so a failed open's number is handed out again,
    // while closing a canvas never lowers it.
    ++m_created;
    m_views.push_back(view);
    view->SetDrawEnabled(m_drawEnabled != 0);
}

void CWBViewManView::Destroy(CWBView* view)
{
    // The map entry goes first, so RetitleDefaultViews never reaches a deleted canvas.
    m_defaultTitled.erase(view);
    view->CloseBoard();
    DetachSkinScrollBars(view);
    delete view;
}

CWBView* CWBViewManView::CreateLocalView(ST_WB_DRAW_SETTINGS* settings, int argc, const std::string& title,
                                         const char* const* argv)
{
    CWBView* view = MakeCanvas(settings);
    if (!view)
        return nullptr;
    const int number = m_created;
    if (!view->OpenLocal(title.empty() ? DefaultTitle(number) : title, NewViewId(), argc, argv)) {
        Destroy(view);
        return nullptr;
    }
    Adopt(view);
    if (title.empty())
        m_defaultTitled[view] = number;
    return view;
}

CWBView* CWBViewManView::CreateRemoteView(ST_WB_DRAW_SETTINGS* settings, DWORD viewId, const std::string& title,
                                          LONG pageWidth, LONG pageHeight, int pageCount, DWORD namedPages)
{
    CWBView* view = MakeCanvas(settings);
    if (!view)
        return nullptr;
    if (!view->OpenRemote(title, viewId, pageWidth, pageHeight, pageCount, namedPages)) {
        Destroy(view);
        return nullptr;
    }
    Adopt(view);
    return view;
}

void CWBViewManView::SelectView(DWORD viewId)
{
    for (CWBView* view : m_views) {
        // Selecting the canvas already on show does nothing, so it is not hidden and shown again.
        if (view->GetViewId() != viewId || view == m_current)
            continue;
        if (m_current) {
            Outer(m_current)->hide();
            ShowSkinScrollBars(m_current, false);
        }
        m_current = view;
        PlaceCurrent();
        Outer(view)->show();
        ShowSkinScrollBars(view, true);
        view->show();
    }
}

BOOL CWBViewManView::CloseView(DWORD viewId)
{
    for (auto it = m_views.begin(); it != m_views.end(); ++it) {
        CWBView* view = *it;
        if (view->GetViewId() != viewId)
            continue;
        if (view == m_current)
            m_current = nullptr;
        m_views.erase(it);
        Destroy(view);
        update();
        return 1;
    }
    return 0;
}

void CWBViewManView::CloseAll()
{
    m_current = nullptr;
    // The list is moved out and cleared first, so m_views is already empty while canvases are
    // destroyed; clear() is needed because a moved-from vector is only valid, not surely empty.
    const auto views = std::move(m_views);
    m_views.clear();
    for (CWBView* view : views)
        Destroy(view);
    update();
}

CWBView* CWBViewManView::FindView(DWORD viewId) const
{
    for (CWBView* view : m_views) {
        if (view->GetViewId() == viewId)
            return view;
    }
    return nullptr;
}

CWBView* CWBViewManView::FindViewByKey(const BYTE key[16]) const
{
    for (CWBView* view : m_views) {
        if (std::equal(key, key + 16, view->GetBoardKey()))
            return view;
    }
    return nullptr;
}

void CWBViewManView::SetDrawEnabledAll(BOOL enabled)
{
    // Truth values are compared, so 1 and 5 count as equal and a repeated call leaves the canvases
    // alone; the stored flag is always 0 or 1.
    if ((enabled != 0) == (m_drawEnabled != 0))
        return;
    m_drawEnabled = enabled ? 1 : 0;
    for (CWBView* view : m_views)
        view->SetDrawEnabled(m_drawEnabled != 0);
}

void CWBViewManView::ToolChangedAll()
{
    for (CWBView* view : m_views)
        view->OnToolChanged();
}

void CWBViewManView::ApplyZoomAll()
{
    for (CWBView* view : m_views) {
        view->ApplyZoom();
        view->viewport()->update();
    }
}

BOOL CWBViewManView::SetPointerSyncAll(BOOL on)
{
    for (CWBView* view : m_views)
        view->SetPointerSync(on != 0);
    return 1;
}

void CWBViewManView::ReloadSkinAll()
{
    for (CWBView* view : m_views)
        view->ReloadSkin();
    update();
}

void CWBViewManView::MoveScrollBarsAll(int dx, int dy)
{
    for (CWBView* view : m_views)
        MoveSkinScrollBars(view, dx, dy, 0, 0);
    // Moving the bars also changes the frames' sizes, so the current frame is put back over the
    // whole area afterwards.
    if (m_current)
        PlaceCurrent();
}

void CWBViewManView::RetitleDefaultViews()
{
    for (const auto& [view, number] : m_defaultTitled)
        view->SetTitle(DefaultTitle(number));
}

void CWBViewManView::PlaceCurrent()
{
    if (m_current)
        Outer(m_current)->setGeometry(rect());
}

void CWBViewManView::paintEvent(QPaintEvent*)
{
    // A visible current frame covers the whole area, so the fill would only be painted over.
    if (m_current && Outer(m_current)->isVisible())
        return;
    QPainter painter(this);
    painter.fillRect(rect(), WBBackColor());
}

void CWBViewManView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    PlaceCurrent();
}
