#pragma once
// The frame's view of boards: owns every open canvas (one per board), shows exactly one
// of them at a time over its whole client area, and passes frame-wide changes (drawing
// allowed, tool, zoom, pointer sharing, skin, size) on to all canvases. UI thread only.

#include <QWidget>
#include <map>
#include <string>
#include <vector>

#include "whiteboard/WBDrawSettings.h"

class CWBView;

class CWBViewManView : public QWidget {
    Q_OBJECT
public:
    explicit CWBViewManView(QWidget* parent = nullptr);
    ~CWBViewManView() override;

    // The number of canvases made so far + (tick << 16) + thread id * 256.
    DWORD NewViewId() const;
    int CreatedCount() const { return m_created; }

    // A canvas for local files (argc paths; one null path makes one blank page), hidden;
    // an empty title becomes the "IDS_WB" text numbered with the count made so far, and
    // follows the language (RetitleDefaultViews).
    CWBView* CreateLocalView(ST_WB_DRAW_SETTINGS* settings, int argc, const std::string& title,
                             const char* const* argv);
    // A canvas for another member's board, hidden.
    CWBView* CreateRemoteView(ST_WB_DRAW_SETTINGS* settings, DWORD viewId, const std::string& title, LONG pageWidth,
                              LONG pageHeight, int pageCount, DWORD namedPages);
    void SelectView(DWORD viewId);
    BOOL CloseView(DWORD viewId);
    void CloseAll();
    CWBView* FindView(DWORD viewId) const;
    CWBView* GetCurrentView() const { return m_current; }
    CWBView* FindViewByKey(const BYTE key[16]) const;
    const std::vector<CWBView*>& Views() const { return m_views; }

    void SetDrawEnabledAll(BOOL enabled);
    BOOL IsDrawEnabled() const { return m_drawEnabled; }
    void ToolChangedAll();
    void ApplyZoomAll();
    BOOL SetPointerSyncAll(BOOL on);
    void ReloadSkinAll();
    void MoveScrollBarsAll(int dx, int dy);
    // Boards named by the "IDS_WB" text take that of the current language, number kept.
    void RetitleDefaultViews();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    CWBView* MakeCanvas(ST_WB_DRAW_SETTINGS* settings);
    void Adopt(CWBView* view);
    void Destroy(CWBView* view);
    void PlaceCurrent();

    int m_created = 0;
    std::vector<CWBView*> m_views;            // owned (children deleted by Destroy)
    std::map<CWBView*, int> m_defaultTitled;  // boards named by "IDS_WB": their number
    BOOL m_drawEnabled = 1;
    CWBView* m_current = nullptr;
};
