// The canvas window: creation, opening, zoom, scrolling, painting and background pictures.
// Mouse and editor handling are in WBViewTools.cpp, the shared operations in WBViewOps.cpp.
#include "whiteboard/ui/WBView.h"

#include <QImageReader>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>

#include "common/LangText.h"
#include "common/ui/SkinInfo.h"
#include "common/ui/SkinScrollFrame.h"
#include "whiteboard/IWBPageRequest.h"
#include "whiteboard/ui/PointerMarker.h"
#include "whiteboard/ui/WBModule.h"
#include "whiteboard/ui/WBQtPainter.h"
#include "whiteboard/ui/WBTextEdit.h"
#include "whiteboard/ui/WBViewManView.h"

CWBView::CWBView(QWidget* parent) : QAbstractScrollArea(parent)
{
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    viewport()->setMouseTracking(true);
    // Paint copies the page layer over the whole area asked for, so Qt does not need to clear the
    // viewport first.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
    // Releasing a scroll-bar thumb sends the final position at once, instead of waiting for the
    // scroll timer that each drag step restarted.
    connect(horizontalScrollBar(), &QScrollBar::sliderReleased, this, [this] {
        RememberScroll();
        m_scrollTimer.stop();
        SendScroll();
    });
    connect(verticalScrollBar(), &QScrollBar::sliderReleased, this, [this] {
        RememberScroll();
        m_scrollTimer.stop();
        SendScroll();
    });
}

CWBView::~CWBView() = default;

BOOL CWBView::CreateCanvas(ST_WB_DRAW_SETTINGS* settings, const WBRect& rect, CWBViewManView* manager)
{
    // Without settings nothing is stored and 0 is returned.
    if (!settings)
        return 0;
    m_settings = settings;
    m_manager = manager;
    m_model.Attach(settings, this);
    // Reparented only when not already a child of the manager; the window stays hidden until
    // OnInitialUpdate.
    if (manager && parentWidget() != manager)
        setParent(manager);
    hide();
    setGeometry(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
    m_marker = new CPointerMarker(viewport());
    // The pointer timer runs only when the settings share the pointer; StartTimers can start it
    // later.
    if (settings->pointerSync)
        m_pointerTimer.start(kPointerTimerMs, this);
    return 1;
}

void CWBView::OnInitialUpdate()
{
    show();
    m_scrollBitmap = LoadSkinBitmap(kScrollBitmap);
    AttachSkinScrollBars(this, m_scrollBitmap);
    ShowSkinScrollBars(this, true);
    // The skin scroll bars are attached before the range is set, so UpdateScrollRange syncs their
    // frame too.
    m_firstUpdate = true;
    UpdateScrollRange();
}

BOOL CWBView::OpenLocal(const std::string& title, DWORD viewId, int argc, const char* const* argv)
{
    m_title = title;
    m_ownBoard = true;
    // The title and ownership are set, and the whole layer is marked stale, before the model opens
    // the board; success is reported as 1 or 0.
    RepaintAll();
    return m_model.OpenLocal(viewId, argc, argv) ? 1 : 0;
}

int CWBView::OpenRemote(const std::string& title, DWORD viewId, LONG pageWidth, LONG pageHeight, int pageCount,
                        DWORD namedPages)
{
    m_title = title;
    m_ownBoard = false;
    RepaintAll();
    // The model's int result is passed through unchanged.
    return m_model.OpenRemote(viewId, pageWidth, pageHeight, pageCount, namedPages);
}

void CWBView::GetPageSize(LONG* width, LONG* height) const
{
    // Either pointer may be null, and only the non-null ones are filled.
    if (width)
        *width = m_model.PageWidth();
    if (height)
        *height = m_model.PageHeight();
}

void CWBView::ApplyZoom()
{
    m_model.ApplyZoom();
}

void CWBView::SetZoom(int denominator, int numerator)
{
    m_model.SetZoom(denominator, numerator);
    viewport()->update();
}

void CWBView::RequestPages(int index)
{
    // Each dialog that is set is asked in the order index, index-2, index+2, index-1, index+1,
    // index; e.g. index 5 gives 5, 3, 7, 4, 6, 5. Numbers outside the board are passed to
    // RequestPage as they are.
    for (IWBPageRequest* dialog : {m_download, m_upload}) {
        if (!dialog)
            continue;
        // The current page first, then its neighbours at distance 1, then at distance 2.
        for (int page : {index, index - 2, index + 2, index - 1, index + 1, index})
            dialog->RequestPage(page);
    }
}

BOOL CWBView::SetCurrentPage(int index)
{
    // A page the model refuses leaves everything as it was and returns 0. Otherwise the old
    // picture is dropped. If the new one loads at once the picture timer is stopped; otherwise the
    // next paint starts the timer when the page needs a picture.
    if (!m_model.SetCurrentPage(index))
        return 0;
    RequestPages(index);
    m_background = QImage();
    if (LoadBackground() > 0)
        m_pictureTimer.stop();
    RepaintAll();
    return 1;
}

void CWBView::SetDownloadDialog(IWBPageRequest* dialog)
{
    m_download = dialog;
    if (dialog) {
        // The upload dialog is set aside for the call, so only the newly set download dialog is
        // asked for pages; SetUploadDialog does the reverse.
        IWBPageRequest* upload = m_upload;
        m_upload = nullptr;
        RequestPages(m_model.CurrentPage());
        m_upload = upload;
    }
}

void CWBView::SetMissingPagesKey(const std::string& key)
{
    m_missingKey = key;
    viewport()->update();
}

void CWBView::SetUploadDialog(IWBPageRequest* dialog)
{
    m_upload = dialog;
    if (dialog) {
        IWBPageRequest* download = m_download;
        m_download = nullptr;
        RequestPages(m_model.CurrentPage());
        m_download = download;
    }
}

void CWBView::ResetScroll()
{
    // ScrollTo does not inform the others, so the zero position is recorded and sent explicitly.
    ScrollTo(0, 0);
    m_lastHPos = m_lastVPos = 0;
    SendScroll();
}

void CWBView::ReloadSkin()
{
    m_scrollBitmap = LoadSkinBitmap(kScrollBitmap);
    SetSkinScrollBitmap(this, m_scrollBitmap);
    viewport()->update();
}

void CWBView::CloseBoard()
{
    // Any open text editor is removed before the model closes the board; then the picture is
    // dropped and the whole layer marked stale.
    DestroyTextEditor();
    m_model.CloseBoard();
    m_background = QImage();
    RepaintAll();
}

// ---- IWBCanvasWindow: scrolling ----

WBSize CWBView::ClientSize() const
{
    return {viewport()->width(), viewport()->height()};
}

void CWBView::PageChanged()
{
    UpdateScrollRange();
}

WBSize CWBView::ScrollSize() const
{
    // Until a board gives the page its size, the scroll size is the default page's.
    if (m_model.PageWidth() <= 0 || m_model.PageHeight() <= 0)
        return {kInitialScrollW, kInitialScrollH};
    return m_model.ZoomedPageSize();
}

void CWBView::UpdateScrollRange()
{
    const WBSize zoomed = ScrollSize();
    const QSize client = viewport()->size();
    // The ranges cover only what does not fit: a 1050-wide page in an 800-wide viewport gives
    // 0–250. m_settingRange marks scrolls caused by clamping, so scrollContentsBy does not treat
    // them as user scrolls.
    m_settingRange = true;
    horizontalScrollBar()->setRange(0, std::max<int>(0, zoomed.cx - client.width()));
    horizontalScrollBar()->setPageStep(std::max(1, client.width()));
    horizontalScrollBar()->setSingleStep(std::max(1, client.width() / 10));
    verticalScrollBar()->setRange(0, std::max<int>(0, zoomed.cy - client.height()));
    verticalScrollBar()->setPageStep(std::max(1, client.height()));
    verticalScrollBar()->setSingleStep(std::max(1, client.height() / 10));
    m_settingRange = false;
    // The possibly clamped positions are read back into the model and the skin frame.
    m_model.SetScrollPos(horizontalScrollBar()->value(), verticalScrollBar()->value());
    if (CSkinScrollFrame* frame = GetSkinScrollFrame(this))
        frame->SyncFromView();
    viewport()->update();
}

int CWBView::HRange() const
{
    const WBSize zoomed = ScrollSize();
    // The range reported to the others is the page extent minus one, or 0 when the page fits: a
    // 1050-wide page in an 800-wide viewport gives 1049.
    return zoomed.cx > viewport()->width() ? zoomed.cx - 1 : 0;
}

int CWBView::VRange() const
{
    const WBSize zoomed = ScrollSize();
    return zoomed.cy > viewport()->height() ? zoomed.cy - 1 : 0;
}

void CWBView::GetScrollInfo(int* hpos, int* hrange, int* vpos, int* vrange) const
{
    *hpos = horizontalScrollBar()->value();
    *vpos = verticalScrollBar()->value();
    *hrange = HRange();
    *vrange = VRange();
}

void CWBView::ScrollTo(int x, int y)
{
    // setValue clamps to the range and triggers scrollContentsBy; m_programScroll keeps that from
    // starting the scroll timer, so nothing is sent.
    m_programScroll = true;
    horizontalScrollBar()->setValue(x);
    verticalScrollBar()->setValue(y);
    m_programScroll = false;
    m_model.SetScrollPos(horizontalScrollBar()->value(), verticalScrollBar()->value());
    if (CSkinScrollFrame* frame = GetSkinScrollFrame(this))
        frame->SyncFromView();
    viewport()->update();
}

void CWBView::StartTimers()
{
    // Same condition as in CreateCanvas; starting an active QBasicTimer restarts it.
    if (m_settings && m_settings->pointerSync)
        m_pointerTimer.start(kPointerTimerMs, this);
}

void CWBView::RememberScroll()
{
    m_lastHPos = horizontalScrollBar()->value();
    m_lastVPos = verticalScrollBar()->value();
}

void CWBView::scrollContentsBy(int, int)
{
    // Every scroll, user or program, updates the model's position and repaints; UpdatePageLayer
    // then shifts the cached layer.
    m_model.SetScrollPos(horizontalScrollBar()->value(), verticalScrollBar()->value());
    viewport()->update();
    if (m_programScroll || m_settingRange)
        return;
    // A user scroll: the others follow one second after the last step.
    RememberScroll();
    m_scrollTimer.start(kScrollTimerMs, this);
}

void CWBView::resizeEvent(QResizeEvent* event)
{
    // The base class runs first, so viewport() already has its new size. With a page, ApplyZoom
    // lets the model recompute; before any page size is known only the range is refreshed.
    QAbstractScrollArea::resizeEvent(event);
    if (m_model.PageWidth() > 0 && m_model.PageHeight() > 0) {
        ApplyZoom();
    } else {
        UpdateScrollRange();
    }
}

// ---- painting ----

QImage CWBView::RenderPage()
{
    QImage image(viewport()->size(), QImage::Format_RGB32);
    RenderInto(image);
    return image;
}

void CWBView::RenderInto(QImage& image)
{
    QPainter painter(&image);
    Paint(painter, image.rect());
}

void CWBView::paintEvent(QPaintEvent* event)
{
    QPainter painter(viewport());
    Paint(painter, event->rect());
}

void CWBView::RepaintAll()
{
    // Marks the whole current layer stale; a layer of another size is redrawn whole on the next
    // paint anyway.
    m_layerStale = QRegion(m_pageLayer.rect());
    viewport()->update();
}

CWBView::LayerKey CWBView::CurrentLayerKey()
{
    // The key holds everything the layer's pixels depend on, and any difference other than a move
    // means redrawing. Without a page only the size and the background colour are set.
    LayerKey key;
    key.size = viewport()->size();
    key.back = g_crWBBack;
    const CWBPage* page = m_model.Page();
    if (!page)
        return key;
    key.page = page;
    key.numerator = m_model.ZoomNumerator();
    key.denominator = m_model.ZoomDenominator();
    const WBPoint offset = m_model.Offsets();
    const WBPoint scroll = m_model.ScrollPos();
    const WBSize zoomed = m_model.ZoomedPageSize();
    // The page rectangle in window pixels is the centring offset minus the scroll. Example: offset
    // (40, 0), scroll (0, 300) and a zoomed page of 720×1000 give (40, -300, 720, 1000).
    key.pageRect = QRect(offset.x - scroll.x, offset.y - scroll.y, zoomed.cx, zoomed.cy);
    key.pictures = m_model.Doc().CountPicturePages() != 0;
    // cacheKey changes whenever m_background is replaced, so a new picture counts as a key change.
    key.background = m_background.cacheKey();
    if (key.pictures && m_background.isNull()) {
        // The loading text is set only while the page needs a picture that has not loaded yet.
        key.loading =
            m_missingKey.empty() ? QStringLiteral("Loading...") : QString::fromStdString(LoadLangString(m_missingKey));
    }
    return key;
}

namespace {

// Start value of the running hash of object serials. WithObject folds in one serial by xor and
// then multiply, so the result depends on both the serials and their order.
constexpr std::uint64_t kNoObjects = 14695981039346656037ULL;

std::uint64_t WithObject(std::uint64_t h, const CDrawObj& obj)
{
    return (h ^ obj.Serial()) * 1099511628211ULL;
}

}  // namespace

void CWBView::UpdatePageLayer()
{
    const LayerKey key = CurrentLayerKey();
    bool whole = false;
    if (m_pageLayer.size() != key.size) {
        m_pageLayer = QImage(key.size, QImage::Format_RGB32);
        whole = true;
    } else if (!(key == m_layerKey)) {
        // A scroll changes only the page rectangle's position: the old key moved to the new
        // position must then equal the new key. The loading text is centred on the window, not on
        // the page, so it forces a whole redraw.
        LayerKey moved = m_layerKey;
        moved.pageRect.moveTopLeft(key.pageRect.topLeft());
        const QPoint by = key.pageRect.topLeft() - m_layerKey.pageRect.topLeft();
        if (moved == key && key.loading.isEmpty()) {
            // A scroll: what stays in the window is moved, only what comes into it is drawn.
            // What changed may have been named before the scroll or after it.
            QImage shifted(key.size, QImage::Format_RGB32);
            // Example: scrolling down 30 pixels gives by = (0, -30). The old layer is copied 30
            // rows up, and the bottom 30 rows, which the copy does not cover, become stale.
            QPainter(&shifted).drawImage(by, m_pageLayer);
            m_pageLayer = std::move(shifted);
            m_layerStale += m_layerStale.translated(by);
            m_layerAdded += m_layerAdded.translated(by);
            m_layerStale += QRegion(m_pageLayer.rect()) - QRegion(m_pageLayer.rect().translated(by));
        } else {
            whole = true;
        }
    }
    m_layerKey = key;

    // Are the objects the layer shows still there, in their order, with any others on top?
    const CWBPage* page = m_model.Page();
    const std::size_t count = page ? page->Objects().size() : 0;
    std::uint64_t objects = kNoObjects, shown = kNoObjects;
    for (std::size_t i = 0; i < count; ++i) {
        // Hashes the first m_layerCount objects, to compare with what the layer was drawn with,
        // and all objects, kept for the next call. When the count is unchanged the loop never
        // reaches i == m_layerCount, hence the check after it.
        if (i == m_layerCount)
            shown = objects;
        objects = WithObject(objects, *page->Objects()[i]);
    }
    if (count == m_layerCount)
        shown = objects;
    // kept means objects were only appended. Example: the layer showed 3 objects and the page now
    // has 5 whose first 3 hash the same, so objects 3 and 4 are drawn on top. A removed object, or
    // a changed serial or order among the first ones, makes it false.
    const bool kept = count >= m_layerCount && shown == m_layerObjects;
    const std::size_t first = m_layerCount;
    m_layerObjects = objects;
    m_layerCount = count;
    if (!kept && m_layerStale.isEmpty() && m_layerAdded.isEmpty())
        whole = true;  // changed without naming where
    if (whole) {
        m_layerStale = QRegion(m_pageLayer.rect());
    } else if (!kept) {
        m_layerStale += m_layerAdded;
    }
    // Added areas are used up here: covered either by drawing the new objects over the layer or by
    // the stale redraw.
    m_layerAdded = QRegion();
    if (!whole && kept && count > first) {
        QPainter painter(&m_pageLayer);
        DrawObjects(painter, m_pageLayer.rect(), first);
    }
    // Stale areas outside the window, e.g. those translated during a scroll, are dropped before
    // drawing.
    m_layerStale &= m_pageLayer.rect();
    if (m_layerStale.isEmpty())
        return;
    QPainter painter(&m_pageLayer);
    // DrawPage works on the region's bounding box, but the clip limits the pixels to the region
    // itself.
    painter.setClipRegion(m_layerStale);
    DrawPage(painter, m_layerStale.boundingRect());
    m_layerStale = QRegion();
}

void CWBView::DrawObjects(QPainter& painter, const QRect& area, std::size_t first)
{
    // Works only inside the page rectangle: painting is translated to the page's top-left, and
    // CWBQtPainter is given the same origin.
    const QRect target = area & m_layerKey.pageRect;
    if (!m_layerKey.page || target.isEmpty())
        return;
    const QPoint origin = m_layerKey.pageRect.topLeft();
    painter.save();
    painter.setClipRect(target, Qt::IntersectClip);
    painter.translate(origin);
    CWBQtPainter wbPainter(painter, {origin.x(), origin.y()});
    if (first == kOverlay) {
        m_model.PaintOverlay(wbPainter);
    } else {
        // The model takes a page-relative rectangle with exclusive right and bottom, while QRect's
        // are inclusive: target (100, 50)–(199, 149) with origin (20, 10) becomes {80, 40, 180,
        // 140}.
        const QRect clip = target.translated(-origin);
        m_model.PaintPage(wbPainter, WBRect{clip.left(), clip.top(), clip.right() + 1, clip.bottom() + 1}, first);
    }
    painter.restore();
}

void CWBView::DrawPage(QPainter& painter, const QRect& area)
{
    const LayerKey& key = m_layerKey;
    // The whole area first gets the window background colour; only the part over the page is then
    // painted as page.
    painter.fillRect(area, CWBQtPainter::ToQColor(key.back));
    const QRect target = area & key.pageRect;
    if (!key.page || target.isEmpty())
        return;
    painter.save();
    painter.setClipRect(target, Qt::IntersectClip);
    if (!key.pictures) {
        painter.fillRect(target, Qt::white);
    } else if (m_background.isNull()) {
        painter.fillRect(target, Qt::white);
        const QFontMetrics fm(painter.font());
        painter.setPen(Qt::black);
        painter.drawText((key.size.width() - fm.horizontalAdvance(key.loading)) / 2,
                         (key.size.height() - fm.height()) / 2 + fm.ascent(), key.loading);
    } else {
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        // The picture is scaled to the zoomed page rectangle.
        painter.drawImage(key.pageRect, m_background);
    }
    painter.restore();
    // Objects are drawn after restore, from the first one, within the same target.
    DrawObjects(painter, target, 0);
}

void CWBView::Paint(QPainter& painter, const QRect& area)
{
    UpdatePageLayer();
    // Only the requested part of the layer is copied.
    painter.drawImage(area.topLeft(), m_pageLayer, area);
    // While a needed picture is missing and on screen, each paint resets the attempt count and
    // makes sure the picture timer runs.
    if (m_layerKey.page && m_layerKey.pictures && m_background.isNull() && area.intersects(m_layerKey.pageRect)) {
        m_pictureAttempts = 0;
        if (!m_pictureTimer.isActive())
            m_pictureTimer.start(kPictureTimerMs, this);
    }
    // The overlay and rubber band are drawn on every paint and never into the layer, so moving
    // them needs no layer redraw.
    DrawObjects(painter, area, kOverlay);
    if (m_rubberShown) {
        const WBRect band =
            m_model.PageToWindowRect(WBRect{m_rubberFrom.x, m_rubberFrom.y, m_rubberTo.x, m_rubberTo.y});
        QPen pen(CWBQtPainter::ToQColor(CWBCanvasModel::kRubberBandColor), 1, Qt::DotLine);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        // normalized makes a band dragged up or left draw the same as one dragged down or right.
        painter.drawRect(QRect(QPoint(band.left, band.top), QPoint(band.right, band.bottom)).normalized());
    }
}

QRect CWBView::WindowArea(const WBRect& r) const
{
    const WBPoint offset = m_model.Offsets();
    // Adds the centring offsets the model leaves out and grows the rectangle by 2 pixels on each
    // side: (10, 10)–(20, 20) with offset (5, 0) becomes (13, 8)–(27, 22).
    const QRect rect = QRect(QPoint(r.left, r.top), QPoint(r.right, r.bottom)).normalized();
    return rect.translated(offset.x, offset.y).adjusted(-2, -2, 2, 2);
}

void CWBView::InvalidateWindow(const WBRect& r, bool)
{
    const QRect area = WindowArea(r);
    // The layer is redrawn there at the next paint, as well as the window being repainted.
    m_layerStale += area;
    viewport()->update(area);
}

void CWBView::InvalidateOverlay(const WBRect& r)
{
    // Only the window repaints; the overlay is drawn on every paint, so the layer stays valid.
    viewport()->update(WindowArea(r));
}

void CWBView::InvalidateAdded(const WBRect& r)
{
    const QRect area = WindowArea(r);
    // Recorded as added: drawn over the layer if objects were only appended, otherwise redrawn
    // like a stale area.
    m_layerAdded += area;
    viewport()->update(area);
}

void CWBView::InvalidateAll()
{
    RepaintAll();
}

// ---- background pictures ----

int CWBView::LoadBackground()
{
    CWBPage* page = m_model.Page();
    // Returns 0 with no page or no path, -1 when the file cannot be read, and 1 when the picture
    // is loaded.
    if (!page || page->PicturePath().empty())
        return 0;
    QImageReader reader(QString::fromStdString(page->PicturePath()));
    const QImage picture = reader.read();
    if (picture.isNull())
        return -1;
    const QSize size = picture.size();
    const bool resized = size.width() != m_model.PageWidth() || size.height() != m_model.PageHeight();
    // A picture of another size than the page resizes the page to match it; the zoom is reapplied
    // after m_background is set.
    if (resized)
        m_model.SetPageSize(size.width(), size.height());
    // The picture is stored in the same format as the page layer.
    m_background = picture.convertToFormat(QImage::Format_RGB32);
    if (resized)
        ApplyZoom();
    return 1;
}

void CWBView::showEvent(QShowEvent* event)
{
    QAbstractScrollArea::showEvent(event);
}

void CWBView::hideEvent(QHideEvent* event)
{
    QAbstractScrollArea::hideEvent(event);
    // Shown again, painting reloads it and draws the page anew.
    m_background = QImage();
    m_pageLayer = QImage();
}

void CWBView::timerEvent(QTimerEvent* event)
{
    if (event->timerId() == m_pictureTimer.timerId()) {
        // Each tick counts an attempt. Past kPictureAttempts (30 ticks of 50 ms) the timer stops,
        // though that tick still tries once. A later paint that still needs the picture resets the
        // count and starts the timer again.
        if (++m_pictureAttempts > kPictureAttempts)
            m_pictureTimer.stop();
        if (LoadBackground() > 0) {
            m_pictureTimer.stop();
            viewport()->update();
        }
    } else if (event->timerId() == m_scrollTimer.timerId()) {
        // The scroll timer fires once: it is stopped, then the remembered position is sent.
        m_scrollTimer.stop();
        SendScroll();
    } else if (event->timerId() == m_pointerTimer.timerId()) {
        PointerTick();
    } else {
        QAbstractScrollArea::timerEvent(event);
    }
}
