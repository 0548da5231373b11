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
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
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
    if (!settings)
        return 0;
    m_settings = settings;
    m_manager = manager;
    m_model.Attach(settings, this);
    if (manager && parentWidget() != manager)
        setParent(manager);
    hide();
    setGeometry(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
    m_marker = new CPointerMarker(viewport());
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
    m_firstUpdate = true;
    UpdateScrollRange();
}

BOOL CWBView::OpenLocal(const std::string& title, DWORD viewId, int argc, const char* const* argv)
{
    m_title = title;
    m_ownBoard = true;
    return m_model.OpenLocal(viewId, argc, argv) ? 1 : 0;
}

int CWBView::OpenRemote(const std::string& title, DWORD viewId, LONG pageWidth, LONG pageHeight, int pageCount,
                        DWORD namedPages)
{
    m_title = title;
    m_ownBoard = false;
    return m_model.OpenRemote(viewId, pageWidth, pageHeight, pageCount, namedPages);
}

void CWBView::GetPageSize(LONG* width, LONG* height) const
{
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
    if (!m_model.SetCurrentPage(index))
        return 0;
    RequestPages(index);
    m_background = QImage();
    if (LoadBackground() > 0)
        m_pictureTimer.stop();
    viewport()->update();
    return 1;
}

void CWBView::SetDownloadDialog(IWBPageRequest* dialog)
{
    m_download = dialog;
    if (dialog) {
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
    DestroyTextEditor();
    m_model.CloseBoard();
    m_background = QImage();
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
    m_settingRange = true;
    horizontalScrollBar()->setRange(0, std::max<int>(0, zoomed.cx - client.width()));
    horizontalScrollBar()->setPageStep(std::max(1, client.width()));
    horizontalScrollBar()->setSingleStep(std::max(1, client.width() / 10));
    verticalScrollBar()->setRange(0, std::max<int>(0, zoomed.cy - client.height()));
    verticalScrollBar()->setPageStep(std::max(1, client.height()));
    verticalScrollBar()->setSingleStep(std::max(1, client.height() / 10));
    m_settingRange = false;
    m_model.SetScrollPos(horizontalScrollBar()->value(), verticalScrollBar()->value());
    if (CSkinScrollFrame* frame = GetSkinScrollFrame(this))
        frame->SyncFromView();
    viewport()->update();
}

int CWBView::HRange() const
{
    const WBSize zoomed = ScrollSize();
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

void CWBView::Paint(QPainter& painter, const QRect& area)
{
    painter.fillRect(area, CWBQtPainter::ToQColor(g_crWBBack));
    CWBPage* page = m_model.Page();
    if (!page)
        return;
    const WBPoint offset = m_model.Offsets();
    const WBPoint scroll = m_model.ScrollPos();
    const WBSize zoomed = m_model.ZoomedPageSize();
    const QRect pageRect(offset.x - scroll.x, offset.y - scroll.y, zoomed.cx, zoomed.cy);
    const QRect target = area & pageRect;
    if (target.isEmpty())
        return;
    painter.save();
    painter.setClipRect(target);
    if (m_model.Doc().CountPicturePages() == 0) {
        painter.fillRect(target, Qt::white);
    } else if (m_background.isNull()) {
        m_pictureAttempts = 0;
        if (!m_pictureTimer.isActive())
            m_pictureTimer.start(kPictureTimerMs, this);
        painter.fillRect(target, Qt::white);
        const QString loading =
            m_missingKey.empty() ? QStringLiteral("Loading...") : QString::fromStdString(LoadLangString(m_missingKey));
        const QFontMetrics fm(painter.font());
        painter.setPen(Qt::black);
        painter.drawText((viewport()->width() - fm.horizontalAdvance(loading)) / 2,
                         (viewport()->height() - fm.height()) / 2 + fm.ascent(), loading);
    } else {
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(pageRect, m_background);
    }
    painter.translate(pageRect.topLeft());
    CWBQtPainter wbPainter(painter, {pageRect.left(), pageRect.top()});
    m_model.Paint(wbPainter);
    painter.restore();
    if (m_rubberShown) {
        const WBRect band =
            m_model.PageToWindowRect(WBRect{m_rubberFrom.x, m_rubberFrom.y, m_rubberTo.x, m_rubberTo.y});
        QPen pen(CWBQtPainter::ToQColor(CWBCanvasModel::kRubberBandColor), 1, Qt::DotLine);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(QRect(QPoint(band.left, band.top), QPoint(band.right, band.bottom)).normalized());
    }
}

void CWBView::InvalidateWindow(const WBRect& r, bool)
{
    const WBPoint offset = m_model.Offsets();
    const QRect rect = QRect(QPoint(r.left, r.top), QPoint(r.right, r.bottom)).normalized();
    viewport()->update(rect.translated(offset.x, offset.y).adjusted(-2, -2, 2, 2));
}

void CWBView::InvalidateAll()
{
    viewport()->update();
}

// ---- background pictures ----

int CWBView::LoadBackground()
{
    CWBPage* page = m_model.Page();
    if (!page || page->PicturePath().empty())
        return 0;
    QImageReader reader(QString::fromStdString(page->PicturePath()));
    const QImage picture = reader.read();
    if (picture.isNull())
        return -1;
    const QSize size = picture.size();
    const bool resized = size.width() != m_model.PageWidth() || size.height() != m_model.PageHeight();
    if (resized)
        m_model.SetPageSize(size.width(), size.height());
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
    // Shown again, painting reloads it.
    m_background = QImage();
}

void CWBView::timerEvent(QTimerEvent* event)
{
    if (event->timerId() == m_pictureTimer.timerId()) {
        if (++m_pictureAttempts > kPictureAttempts)
            m_pictureTimer.stop();
        if (LoadBackground() > 0) {
            m_pictureTimer.stop();
            viewport()->update();
        }
    } else if (event->timerId() == m_scrollTimer.timerId()) {
        m_scrollTimer.stop();
        SendScroll();
    } else if (event->timerId() == m_pointerTimer.timerId()) {
        PointerTick();
    } else {
        QAbstractScrollArea::timerEvent(event);
    }
}
