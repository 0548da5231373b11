/*
 * Wraps a scroll area in a frame widget that holds a clip window, two skinned bars and a painted
 * corner cell, and keeps the skinned bars and the view's hidden native bars in step both ways. The
 * constructor moves the view into the clip window, switches its native bars off, takes over its
 * border, and connects the native bars' range and value signals to SyncFromView, which a timer
 * also calls. Requests from the skinned bars come back through OnRequest, which drives the native
 * bar and then copies its state back. Relayout places clip window, bars and view from the visible
 * bars, the border and the cell size. The m_updating flag keeps these paths from re-entering each
 * other, and the free functions find a view's frame through a property set on the view.
 */
#include "common/ui/SkinScrollFrame.h"

#include <QAbstractScrollArea>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QVariant>
#include <algorithm>

#include "common/ui/LocalizeDialog.h"
#include "common/ui/SkinInfo.h"
#include "common/ui/SkinScrollBar.h"
#include "common/ui/TimerSet.h"
#include "common/ui/UiDraw.h"

namespace {
// The frame is stored on the view under this name so GetSkinScrollFrame can find it from the view
// alone; Release clears it.
constexpr const char* kFrameProperty = "qvSkinScrollFrame";
// Id of the polling timer; its callback ignores the id and always syncs.
constexpr int kSyncTimer = 100;
}  // namespace

// The frame takes the view's parent and geometry, so it sits where the view was before the view
// moves inside it.
CSkinScrollFrame::CSkinScrollFrame(QAbstractScrollArea* view, const QImage& bitmap)
    : QWidget(view->parentWidget()), m_view(view)
{
    setWindowTitle(QStringLiteral("SkinScrollBarFrame"));
    SetCtrlId(this, GetCtrlId(view));
    setGeometry(view->geometry());
    m_clip = new QWidget(this);
    m_clip->setWindowTitle(QStringLiteral("LIMIT"));
    SetCtrlId(m_clip, 200);
    m_hbar = new CSkinScrollBar(false, this);
    SetCtrlId(m_hbar, 100);
    m_vbar = new CSkinScrollBar(true, this);
    SetCtrlId(m_vbar, 101);
    // Bars start hidden; SyncFromView shows each only when its native bar has a range to scroll.
    m_hbar->hide();
    m_vbar->hide();
    // Each handler drops the message and tells OnRequest which bar asked.
    m_hbar->SetRequestHandler([this](UINT, int code, int pos) { OnRequest(false, code, pos); });
    m_vbar->SetRequestHandler([this](UINT, int code, int pos) { OnRequest(true, code, pos); });

    // Saved so Release can give the view back its own scroll bar policies.
    m_oldPolicies[0] = view->horizontalScrollBarPolicy();
    m_oldPolicies[1] = view->verticalScrollBarPolicy();
    // Read before reparenting, so the frame takes on the view's former visibility.
    const bool visible = view->isVisibleTo(view->parentWidget());
    // The view's border moves out to the frame, around the skinned bars too.
    m_oldShape = view->frameShape();
    if (m_oldShape != QFrame::NoFrame) {
        // Relayout insets everything by this one pixel and paintEvent draws the line in it.
        m_border = 1;
        view->setFrameShape(QFrame::NoFrame);
    }
    // Qt hides a widget whose parent changes, so the view is shown again below.
    view->setParent(m_clip);
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view->show();
    view->setProperty(kFrameProperty, QVariant::fromValue(static_cast<QObject*>(this)));
    view->installEventFilter(this);
    setVisible(visible);

    // SetBitmap runs Relayout, which needs the clip window and both bars already made.
    SetBitmap(bitmap);
    for (QScrollBar* native : {view->horizontalScrollBar(), view->verticalScrollBar()}) {
        connect(native, &QScrollBar::rangeChanged, this, [this] { SyncFromView(); });
        connect(native, &QScrollBar::valueChanged, this, [this] { SyncFromView(); });
    }
    // A destroyed view takes its frame with it.
    connect(view, &QObject::destroyed, this, [this] {
        // Clearing m_view first makes every other method return early until the deferred delete
        // runs.
        m_view = nullptr;
        deleteLater();
    });
    // Polls the view's scroll state on a timer as well as through the signal connections.
    m_timers = new CTimerSet([this](int) { SyncFromView(); }, this);
    m_timers->Set(kSyncTimer, 500);
    // The first sync shows the bars that are needed and lays the frame out.
    SyncFromView();
}

CSkinScrollFrame::~CSkinScrollFrame()
{
    // The view dies with the frame as its grandchild: it must not call back into a frame
    // that is half gone.
    if (m_view) {
        m_view->removeEventFilter(this);
        disconnect(m_view, nullptr, this, nullptr);
        disconnect(m_view->horizontalScrollBar(), nullptr, this, nullptr);
        disconnect(m_view->verticalScrollBar(), nullptr, this, nullptr);
    }
}

void CSkinScrollFrame::SetBitmap(const QImage& bitmap)
{
    m_bitmap = bitmap;
    // The picture has nine cell columns, so a 144-pixel-wide picture gives a 16-pixel cell; a
    // picture under 9 pixels wide keeps the previous cell size.
    if (bitmap.width() >= 9)
        m_cell = bitmap.width() / 9;
    m_hbar->SetBitmap(bitmap);
    m_vbar->SetBitmap(bitmap);
    // The cell size is the bars' thickness, so the layout follows it.
    Relayout();
    update();
}

void CSkinScrollFrame::SyncBar(QScrollBar* native, CSkinScrollBar* bar, bool redraw)
{
    SkinScrollInfo info;
    info.min = native->minimum();
    info.page = native->pageStep();
    // Example: native range 0..900 with page 100 gives max 999, so max - min + 1 is the full
    // content length of 1000.
    info.max = native->maximum() + native->pageStep() - 1;  // Windows ranges include the page
    info.pos = native->value();
    // A right-to-left view scrolls from the right: its bar runs mirrored, as Qt draws it.
    if (native->orientation() == Qt::Horizontal && LeftScrollBar())
        info.pos = native->minimum() + native->maximum() - native->value();
    const SkinScrollInfo old = bar->GetScrollInfo();
    // Only a real change is passed on, so the polling timer does not redraw unchanged bars.
    if (old.min != info.min || old.max != info.max || old.page != info.page || old.pos != info.pos) {
        bar->SetScrollInfo(info, redraw);
        // Example: min 0, native max 0, page 100 gives max 99, below the page, so the bar is
        // disabled.
        bar->setEnabled(info.max >= info.page);
    }
}

void CSkinScrollFrame::SyncFromView()
{
    // m_updating is set while OnRequest drives a native bar and while Relayout resizes the view,
    // so the signals these raise do not feed back here.
    if (!m_view || m_updating)
        return;
    // A bar being dragged keeps its own thumb, so the view's value does not move it under the
    // pointer.
    if (!m_hbar->IsDragging())
        SyncBar(m_view->horizontalScrollBar(), m_hbar, true);
    if (!m_vbar->IsDragging())
        SyncBar(m_view->verticalScrollBar(), m_vbar, true);
    // A bar is wanted only when its native range has room to scroll; the layout changes only when
    // a wanted state differs from what is shown.
    const bool wantH = m_view->horizontalScrollBar()->maximum() > m_view->horizontalScrollBar()->minimum();
    const bool wantV = m_view->verticalScrollBar()->maximum() > m_view->verticalScrollBar()->minimum();
    if (wantH != m_hbar->isVisibleTo(this) || wantV != m_vbar->isVisibleTo(this)) {
        m_hbar->setVisible(wantH);
        m_vbar->setVisible(wantV);
        Relayout();
    }
}

bool CSkinScrollFrame::LeftScrollBar() const
{
    return m_view && m_view->layoutDirection() == Qt::RightToLeft;
}

bool CSkinScrollFrame::eventFilter(QObject* watched, QEvent* event)
{
    // The type first: a view on its way out must not be looked at as a scroll area.
    if (event->type() == QEvent::LayoutDirectionChange && watched == m_view) {
        Relayout();
        SyncFromView();
    }
    // Every event is passed on; none is filtered out.
    return QWidget::eventFilter(watched, event);
}

void CSkinScrollFrame::Relayout()
{
    // Resizing the view can change its native ranges and reach SyncFromView, which can call
    // Relayout; the flag makes both no-ops until this layout ends.
    if (m_updating)
        return;
    m_updating = true;
    const bool h = m_hbar->isVisibleTo(this), v = m_vbar->isVisibleTo(this);
    const bool left = LeftScrollBar();
    const int c = m_cell, b = m_border;
    const int w = width() - 2 * b, ht = height() - 2 * b;
    // Example: a 200 x 100 frame with border 1, cell 16 and both bars gives w 198, ht 98, clip 182
    // x 82.
    const int clipW = std::max(0, w - (v ? c : 0)), clipH = std::max(0, ht - (h ? c : 0));
    // With the vertical bar at the left, the clip window starts one cell further right.
    const int clipX = b + (v && left ? c : 0);
    m_corner = (h && v) ? (left ? 1 : 2) : 0;
    m_clip->setGeometry(clipX, b, clipW, clipH);
    if (v)
        m_vbar->setGeometry(left ? b : b + w - c, b, c, clipH);
    if (h)
        m_hbar->setGeometry(clipX, b + ht - c, clipW, c);
    if (m_view)
        m_view->setGeometry(0, 0, clipW, clipH);
    m_updating = false;
    update();
}

void CSkinScrollFrame::OnRequest(bool vertical, int code, int pos)
{
    if (!m_view)
        return;
    QScrollBar* native = vertical ? m_view->verticalScrollBar() : m_view->horizontalScrollBar();
    if (!vertical && LeftScrollBar()) {
        // The mirrored bar: its left arrow and left track go towards the native maximum.
        static constexpr int kMirror[] = {SB_LINEDOWN, SB_LINEUP, SB_PAGEDOWN, SB_PAGEUP};
        if (code >= SB_LINEUP && code <= SB_PAGEDOWN)
            code = kMirror[code];
        else
            pos = native->minimum() + native->maximum() - pos;
    }
    // The native bar's valueChanged would otherwise sync in the middle of this call; the sync is
    // done explicitly below.
    m_updating = true;
    switch (code) {
    case SB_LINEUP: native->triggerAction(QAbstractSlider::SliderSingleStepSub); break;
    case SB_LINEDOWN: native->triggerAction(QAbstractSlider::SliderSingleStepAdd); break;
    case SB_PAGEUP: native->triggerAction(QAbstractSlider::SliderPageStepSub); break;
    case SB_PAGEDOWN: native->triggerAction(QAbstractSlider::SliderPageStepAdd); break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION: native->setValue(pos); break;
    default: break;
    }
    m_updating = false;
    // While tracking, the dragged skinned bar keeps its own thumb; every other request copies the
    // new native state back.
    if (code != SB_THUMBTRACK)
        SyncBar(native, vertical ? m_vbar : m_hbar, true);
}

void CSkinScrollFrame::paintEvent(QPaintEvent*)
{
    QPainter g(this);
    const int b = m_border;
    if (b) {
        g.setPen(ToQColor(g_SkinInfo.crLine));
        // The one-pixel rectangle is shrunk by one so its right and bottom lines fall inside the
        // widget.
        g.drawRect(rect().adjusted(0, 0, -1, -1));
    }
    if (m_corner == 0 || m_bitmap.isNull())
        return;
    const int c = m_cell;
    // The corner cell is column 8 of the picture: row 0 for the bottom right, row 1 for the bottom
    // left.
    const int row = m_corner == 2 ? 0 : 1;
    const int x = m_corner == 2 ? width() - b - c : b;
    g.drawImage(QRect(x, height() - b - c, c, c), m_bitmap, QRect(8 * c, row * c, c, c));
}

void CSkinScrollFrame::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    Relayout();
}

void CSkinScrollFrame::Release()
{
    if (!m_view)
        return;
    QAbstractScrollArea* view = m_view;
    // With m_view cleared, the destructor skips its cleanup and every callback returns early.
    m_view = nullptr;
    disconnect(view, nullptr, this, nullptr);
    disconnect(view->horizontalScrollBar(), nullptr, this, nullptr);
    disconnect(view->verticalScrollBar(), nullptr, this, nullptr);
    view->removeEventFilter(this);
    view->setProperty(kFrameProperty, QVariant());
    // The view goes back to the frame's parent at the frame's place, with its saved border,
    // policies and the frame's visibility; the frame itself stays until deleted.
    view->setParent(parentWidget());
    view->setGeometry(geometry());
    view->setFrameShape(m_oldShape);
    view->setHorizontalScrollBarPolicy(m_oldPolicies[0]);
    view->setVerticalScrollBarPolicy(m_oldPolicies[1]);
    view->setVisible(isVisibleTo(parentWidget()));
}

CSkinScrollFrame* GetSkinScrollFrame(const QWidget* view)
{
    if (!view)
        return nullptr;
    // A cleared property or an object that is not a frame gives null.
    return qobject_cast<CSkinScrollFrame*>(view->property(kFrameProperty).value<QObject*>());
}

CSkinScrollFrame* AttachSkinScrollBars(QAbstractScrollArea* view, const QImage& bitmap)
{
    if (!view)
        return nullptr;
    // At most one frame per view; the bitmap of a later call is not applied to an existing frame.
    if (CSkinScrollFrame* frame = GetSkinScrollFrame(view))
        return frame;
    return new CSkinScrollFrame(view, bitmap);
}

void ShowSkinScrollBars(QAbstractScrollArea* view, bool show)
{
    if (CSkinScrollFrame* frame = GetSkinScrollFrame(view))
        frame->setVisible(show);
}

void MoveSkinScrollBars(QAbstractScrollArea* view, int dx, int dy, int x, int y)
{
    if (CSkinScrollFrame* frame = GetSkinScrollFrame(view))
        frame->setGeometry(x, y, frame->width() + dx, frame->height() + dy);
}

void PlaceSkinScrollBars(QAbstractScrollArea* view, const QRect& place)
{
    if (CSkinScrollFrame* frame = GetSkinScrollFrame(view))
        frame->setGeometry(place.x(), place.y(), std::max(0, place.width()), std::max(0, place.height()));
}

void SetSkinScrollBitmap(QAbstractScrollArea* view, const QImage& bitmap)
{
    if (CSkinScrollFrame* frame = GetSkinScrollFrame(view))
        frame->SetBitmap(bitmap);
}

void DetachSkinScrollBars(QAbstractScrollArea* view)
{
    CSkinScrollFrame* frame = GetSkinScrollFrame(view);
    if (!frame)
        return;
    // Release comes first, since deleting the frame while it still holds the view would delete the
    // view as its grandchild.
    frame->Release();
    delete frame;
}
