#pragma once
// The frame's views without windows: each view's pages and objects, its current page, the
// active view, the zoom and the last remote pointer. It applies received records (as the
// record target) and local changes (returning the canvas operation to send), so two
// members' models stay equal. The canvas windows of the UI layer draw from it.
// UI thread only.

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "whiteboard/IWBRecordTarget.h"
#include "whiteboard/WBCanvasOps.h"
#include "whiteboard/WBPage.h"

struct WBBoardView {
    WBOpenView info;  // id, key, name, page size, picture count as announced
    std::vector<CWBPage> pages;
    WORD currentPage = 0;
    WBPoint remotePointer{-1, -1};
};

class CWBBoardModel : public IWBRecordTarget {
public:
    // Makes a view; false when the id exists or the page size or count is not positive.
    bool CreateView(const WBOpenView& info);
    void CloseAll();
    WBBoardView* FindView(DWORD viewId);
    WBBoardView* FindViewByKey(const BYTE key[16]);
    WBBoardView* ActiveView() { return FindView(m_active); }
    DWORD ActiveViewId() const { return m_active; }
    std::size_t ViewCount() const { return m_views.size(); }
    WORD ZoomNumerator() const { return m_zoomNumerator; }
    WORD ZoomDenominator() const { return m_zoomDenominator; }

    // Local changes: applied here, and the operation for the others returned (empty when
    // nothing changed).
    std::vector<BYTE> AddObject(DWORD viewId, WORD page, std::unique_ptr<CDrawObj> obj);
    std::vector<BYTE> MoveObjects(DWORD viewId, WORD page, LONG dx, LONG dy, const std::vector<LONG>& ids);
    std::vector<BYTE> DeleteObjects(DWORD viewId, WORD page, const std::vector<LONG>& ids);

    // IWBRecordTarget
    void OnViewData(DWORD viewId, const BYTE* op, WORD n) override;
    void OnOpenView(const WBOpenView& view) override;
    void OnCloseView(DWORD viewId) override;
    void OnSelectView(DWORD viewId) override;
    void OnZoom(WORD numerator, WORD denominator) override;
    bool OnPage(DWORD viewId, WORD page) override;
    void OnPointer(DWORD viewId, const BYTE* op) override;

private:
    std::map<DWORD, WBBoardView> m_views;
    DWORD m_active = 0;
    WORD m_zoomNumerator = 0;
    WORD m_zoomDenominator = 100;
};
