#pragma once
// A canvas: the scrolling window that shows one board (its document) at a zoom, centred
// when smaller than the window, over the current page's background picture; edits it with
// the mouse through the current tool; and keeps it in step with the other members through
// canvas operations. The rules live in the Qt-free CWBCanvasModel; this window paints,
// scrolls, runs the timers and hosts the in-place text editor and the pointer marker.
//
// Created hidden by the view manager, opened with OpenLocal or OpenRemote, shown when
// selected, closed with CloseBoard before it is deleted. UI thread only.

#include <QAbstractScrollArea>
#include <QBasicTimer>
#include <QImage>
#include <QRegion>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "whiteboard/IWBCanvasWindow.h"
#include "whiteboard/WBCanvasModel.h"
#include "whiteboard/WBDrawSettings.h"

class CWBViewManView;
class CWBTextEdit;
class CPointerMarker;
class QPainter;
class IWBPageRequest;

class CWBView : public QAbstractScrollArea, private IWBCanvasWindow {
    Q_OBJECT
public:
    static constexpr int kScrollTimer = 1000;
    static constexpr int kPointerTimer = 2000;
    static constexpr int kPictureTimer = 2115;
    static constexpr int kScrollTimerMs = 1000;
    static constexpr int kPointerTimerMs = 50;
    static constexpr int kPictureTimerMs = 50;
    static constexpr int kPictureAttempts = 30;
    static constexpr int kScrollBitmap = 133;
    static constexpr int kInitialScrollW = 1050, kInitialScrollH = 1280;

    explicit CWBView(QWidget* parent = nullptr);
    ~CWBView() override;

    // Stores the settings (they outlive the canvas), takes their zoom and the mouse state
    // from their tool, and becomes a hidden child of the manager in the rectangle.
    BOOL CreateCanvas(ST_WB_DRAW_SETTINGS* settings, const WBRect& rect, CWBViewManView* manager);
    // Shows the window with its skinned scroll bars and the initial scroll size.
    void OnInitialUpdate();
    BOOL OpenLocal(const std::string& title, DWORD viewId, int argc, const char* const* argv);
    int OpenRemote(const std::string& title, DWORD viewId, LONG pageWidth, LONG pageHeight, int pageCount,
                   DWORD namedPages);
    void ApplyZoom();
    void SetZoom(int denominator, int numerator);
    BOOL SetCurrentPage(int index);
    void ResetScroll();
    // Scrolls to a position (zoomed pixels) without telling the others.
    void SetScrollPosition(int x, int y) { ScrollTo(x, y); }
    // Starts the pointer timer when pointer sharing is on (after the board is announced).
    void StartTimers();
    void ReloadSkin();
    void CloseBoard();

    DWORD GetViewId() const { return m_model.ViewId(); }
    // The whiteboard session (logins sent) the board's records belong to.
    DWORD GetSession() const { return m_session; }
    void SetSession(DWORD session) { m_session = session; }
    const std::string& GetTitle() const { return m_title; }
    void SetTitle(const std::string& title) { m_title = title; }
    int GetPageCount() const { return m_model.Doc().GetPageCount(); }
    int GetCurrentPage() const { return m_model.CurrentPage(); }
    BOOL IsOwnBoard() const { return m_ownBoard ? 1 : 0; }
    void GetPageSize(LONG* width, LONG* height) const;
    int CountPicturePages() { return m_model.Doc().CountPicturePages(); }
    int GetPicturePaths(std::vector<std::string>* out, int capacity)
    {
        return m_model.Doc().GetPicturePaths(out, capacity);
    }
    int SaveBoard(const std::string& path) { return m_model.Doc().SaveToFile(path); }
    void SetDownloadDialog(IWBPageRequest* dialog);
    void SetUploadDialog(IWBPageRequest* dialog);
    IWBPageRequest* GetDownloadDialog() const { return m_download; }
    IWBPageRequest* GetUploadDialog() const { return m_upload; }
    // The language text said on a page whose picture cannot be loaded once its download
    // has ended short, in place of "Loading..." (empty: still loading).
    void SetMissingPagesKey(const std::string& key);
    const std::string& MissingPagesKey() const { return m_missingKey; }
    const BYTE* GetBoardKey() const { return m_model.BoardKey(); }
    void SetBoardKey(const BYTE key[16]) { m_model.SetBoardKey(key); }

    // Editing (drawing allowed or not, tool changes) and the shared operations.
    void SetDrawEnabled(bool enabled) { m_model.SetDrawEnabled(enabled); }
    void OnToolChanged() { m_model.OnToolChanged(); }
    void SendAllObjects() { m_model.SendAllObjects(); }
    void SetPointerSync(bool on);
    void ProcessMovePage(const BYTE* data, int size);
    void ShowRemotePointer(const BYTE* data, int size);

    CWBCanvasModel& Model() { return m_model; }
    const CWBCanvasModel& Model() const { return m_model; }
    CWBDoc& Document() { return m_model.Doc(); }
    // The in-place editor while a text box is typed, else null.
    CWBTextEdit* TextEditor() const { return m_editor; }
    QWidget* PointerMarker() const;
    bool HasBackground() const { return !m_background.isNull(); }
    // Draws the visible page area as the window shows it (for tests and the manager).
    QImage RenderPage();
    // The same into an image of the viewport's size.
    void RenderInto(QImage& image);
    // Draws the whole page again at the next paint, not only what changed.
    void RepaintAll();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool viewportEvent(QEvent* event) override;

private:
    // IWBCanvasWindow
    void CaptureMouse() override;
    void ReleaseMouse() override;
    void InvalidateWindow(const WBRect& windowRect, bool erase) override;
    void InvalidateOverlay(const WBRect& windowRect) override;
    void InvalidateAdded(const WBRect& windowRect) override;
    void InvalidateAll() override;
    void OpenTextEditor(WBPoint windowPos, const LOGFONTA& font, COLORREF color) override;
    bool TakeTextEditor(std::string* utf8, WBRect* windowRect, WBSize* pageSize) override;
    void DestroyTextEditor() override;
    bool HasTextEditor() const override { return m_editor != nullptr; }
    WBPoint CursorPos() const override;
    void DrawRubberBand(WBPoint from, WBPoint to) override;
    void ScrollTo(int x, int y) override;
    void GetScrollInfo(int* hpos, int* hrange, int* vpos, int* vrange) const override;
    WBSize ClientSize() const override;
    void PageChanged() override;
    void RequestPages(int index);

    void Paint(QPainter& painter, const QRect& area);
    // What the page layer shows, in window pixels.
    struct LayerKey {
        QSize size;
        const void* page = nullptr;
        int numerator = 0, denominator = 0;
        QRect pageRect;
        qint64 background = 0;
        bool pictures = false;
        QString loading;
        COLORREF back = 0;
        bool operator==(const LayerKey&) const = default;
    };
    LayerKey CurrentLayerKey();
    // Brings the page layer up to date: drawn again where it went stale, moved with a scroll.
    void UpdatePageLayer();
    // The page without what is drawn over it, into painter, where it meets area.
    void DrawPage(QPainter& painter, const QRect& area);
    // The page's objects from index first on where they meet area (window pixels), or with
    // first kOverlay what is drawn over the page.
    static constexpr std::size_t kOverlay = static_cast<std::size_t>(-1);
    void DrawObjects(QPainter& painter, const QRect& area, std::size_t first);
    // A window rectangle the model names (without the centring offsets) as painted.
    QRect WindowArea(const WBRect& windowRect) const;
    // One tick of the pointer timer: the pointer operation when the mouse moved.
    void PointerTick();
    WBSize ScrollSize() const;
    void UpdateScrollRange();
    void UpdateCursor(QPoint pos, bool inside);
    int LoadBackground();
    void RememberScroll();
    void SendScroll() { m_model.SendScroll(m_lastHPos, HRange(), m_lastVPos, VRange()); }
    int HRange() const;
    int VRange() const;

    ST_WB_DRAW_SETTINGS* m_settings = nullptr;
    CWBViewManView* m_manager = nullptr;
    CWBCanvasModel m_model;
    std::string m_title;
    DWORD m_session = 0;
    bool m_ownBoard = false;
    bool m_firstUpdate = false;
    QImage m_scrollBitmap;
    QImage m_background;
    // The page as last drawn, without the object in progress, the selection's handles and
    // the rubber band: a paint copies it and draws again only what changed, so a page of any
    // number of objects repaints as quickly as an empty one while a member draws on it.
    QImage m_pageLayer;
    LayerKey m_layerKey;
    // Where the layer must be drawn again, and where objects were put on top of it.
    QRegion m_layerStale, m_layerAdded;
    // The layer's objects in their order, by serial: objects put on top are drawn over it,
    // and a page changed otherwise without naming the area is drawn again whole.
    std::uint64_t m_layerObjects = 0;
    std::size_t m_layerCount = 0;
    IWBPageRequest* m_download = nullptr;
    IWBPageRequest* m_upload = nullptr;
    int m_pictureAttempts = 0;
    std::string m_missingKey;
    int m_lastHPos = 0;
    int m_lastVPos = 0;
    bool m_rubberShown = false;
    WBPoint m_rubberFrom, m_rubberTo;
    CWBTextEdit* m_editor = nullptr;
    CPointerMarker* m_marker = nullptr;
    QBasicTimer m_scrollTimer, m_pointerTimer, m_pictureTimer;
    bool m_settingRange = false;
    bool m_programScroll = false;
    WBPoint m_cursorPos;  // client position of the mouse event being handled
};
