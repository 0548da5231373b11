/*
 * Keeps the open whiteboard views by id, along with the active view and the board zoom. Each view
 * holds its pages, current page and remote pointer. A local edit builds an operation with
 * CWBCanvasOps, applies it to the view's pages and returns its bytes. Received operations and
 * view, page, zoom and pointer messages arrive through the On methods. Opening a view with a key
 * that is already held only makes the existing view active.
 */
#include "whiteboard/WBBoardModel.h"

#include <cstring>

#include "common/TraceLog.h"
#include "whiteboard/WBBytes.h"

bool CWBBoardModel::CreateView(const WBOpenView& info)
{
    // A duplicate id, a non-positive page size or a zero page count is refused. A current page
    // past the end falls back to 0, and the new view becomes active.
    if (m_views.count(info.viewId) || info.pageWidth <= 0 || info.pageHeight <= 0 || info.pageCount == 0) {
        return false;
    }
    WBBoardView view;
    view.info = info;
    view.pages.resize(info.pageCount);
    view.currentPage = info.currentPage < info.pageCount ? info.currentPage : 0;
    m_views.emplace(info.viewId, std::move(view));
    m_active = info.viewId;
    return true;
}

void CWBBoardModel::CloseAll()
{
    m_views.clear();
    m_active = 0;
}

WBBoardView* CWBBoardModel::FindView(DWORD viewId)
{
    auto it = m_views.find(viewId);
    return it == m_views.end() ? nullptr : &it->second;
}

WBBoardView* CWBBoardModel::FindViewByKey(const BYTE key[16])
{
    // Views without a key are skipped; the first view whose 16 key bytes match is returned.
    for (auto& [id, view] : m_views) {
        if (view.info.HasKey() && std::memcmp(view.info.key, key, 16) == 0)
            return &view;
    }
    return nullptr;
}

std::vector<BYTE> CWBBoardModel::AddObject(DWORD viewId, WORD page, std::unique_ptr<CDrawObj> obj)
{
    WBBoardView* view = FindView(viewId);
    if (!view || page >= view->pages.size() || !obj)
        return {};
    // The object is stored only when its add operation was built, so pages never hold an object
    // without an operation to return.
    auto op = CWBCanvasOps::BuildAddObject(page, *obj);
    if (!op.empty())
        view->pages[page].AddObject(std::move(obj));
    return op;
}

std::vector<BYTE> CWBBoardModel::MoveObjects(DWORD viewId, WORD page, LONG dx, LONG dy, const std::vector<LONG>& ids)
{
    WBBoardView* view = FindView(viewId);
    if (!view)
        return {};
    // Moves and deletes go through the same byte operation that is returned, as received data
    // does.
    auto op = CWBCanvasOps::BuildMove(page, dx, dy, ids);
    CWBCanvasOps::ApplyOnly(view->pages, op.data(), op.size());
    return op;
}

std::vector<BYTE> CWBBoardModel::DeleteObjects(DWORD viewId, WORD page, const std::vector<LONG>& ids)
{
    WBBoardView* view = FindView(viewId);
    if (!view)
        return {};
    auto op = CWBCanvasOps::BuildDelete(page, ids);
    CWBCanvasOps::ApplyOnly(view->pages, op.data(), op.size());
    return op;
}

void CWBBoardModel::OnViewData(DWORD viewId, const BYTE* op, WORD n)
{
    if (WBBoardView* view = FindView(viewId))
        CWBCanvasOps::ApplyOnly(view->pages, op, n);
}

void CWBBoardModel::OnOpenView(const WBOpenView& info)
{
    if (info.HasKey()) {
        if (WBBoardView* existing = FindViewByKey(info.key)) {
            m_active = existing->info.viewId;
            return;
        }
    }
    if (!CreateView(info))
        return;
    // The zoom is taken from the open message only when its denominator is non-zero.
    if (info.zoomDenominator) {
        m_zoomNumerator = info.zoomNumerator;
        m_zoomDenominator = info.zoomDenominator;
    }
}

void CWBBoardModel::OnCloseView(DWORD viewId)
{
    m_views.erase(viewId);
    // When the active view closes, the first view left in the map's order becomes active, or 0
    // when none remain.
    if (m_active == viewId)
        m_active = m_views.empty() ? 0 : m_views.begin()->first;
}

void CWBBoardModel::OnSelectView(DWORD viewId)
{
    if (FindView(viewId))
        m_active = viewId;
}

void CWBBoardModel::OnZoom(WORD numerator, WORD denominator)
{
    m_zoomNumerator = numerator;
    m_zoomDenominator = denominator;
}

bool CWBBoardModel::OnPage(DWORD viewId, WORD page)
{
    WBBoardView* view = FindView(viewId);
    if (!view) {
        g_TraceLog.Write("ProcessViewPageInfo() Get View Failed ViewID=%d\n", static_cast<int>(viewId));
        return false;
    }
    if (page >= view->pages.size()) {
        g_TraceLog.Write("SetCurPage Failed (pView->SetCurPage(%d) =False)\n", page);
        return false;
    }
    view->currentPage = page;
    return true;
}

void CWBBoardModel::OnPointer(DWORD viewId, const BYTE* op)
{
    WBBoardView* view = FindView(viewId);
    // Only an operation whose first byte is 6 is handled. A zero in either value at offset 3 or 7
    // leaves the pointer unchanged; otherwise the pointer moves to the values at 11 and 15.
    if (!view || op[0] != 6)
        return;
    if (qv::wb::GetI32(op + 3) == 0 || qv::wb::GetI32(op + 7) == 0)
        return;
    view->remotePointer = {qv::wb::GetI32(op + 11), qv::wb::GetI32(op + 15)};
}
