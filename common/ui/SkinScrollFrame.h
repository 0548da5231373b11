#pragma once
// Skinned scroll bars for a scrolling view without changing it: the view moves into a
// frame that holds two skinned bars; its own bars are switched off and the skinned ones
// follow its scroll state both ways.

#include <QAbstractScrollArea>
#include <QImage>
#include <QPointer>
#include <QWidget>

class QScrollBar;
class CSkinScrollBar;
class CTimerSet;

class CSkinScrollFrame : public QWidget {
    Q_OBJECT
public:
    CSkinScrollFrame(QAbstractScrollArea* view, const QImage& bitmap);
    ~CSkinScrollFrame() override;

    QAbstractScrollArea* View() const { return m_view; }
    CSkinScrollBar* HorizontalBar() const { return m_hbar; }
    CSkinScrollBar* VerticalBar() const { return m_vbar; }
    QWidget* ClipWindow() const { return m_clip; }
    int CellSize() const { return m_cell; }
    // 0 none, 1 at the bottom left, 2 at the bottom right.
    int Corner() const { return m_corner; }
    // The vertical bar sits at the left of a right-to-left view, as Qt puts a view's own.
    bool LeftScrollBar() const;
    // 1 when the frame took over the view's border, else 0.
    int BorderWidth() const { return m_border; }

    void SetBitmap(const QImage& bitmap);
    // Copies the view's scroll state to the skinned bars (those not being dragged).
    void SyncFromView();
    // Lays out bars, clip window and view for the current size.
    void Relayout();
    // Gives the view back to the frame's parent at the frame's place.
    void Release();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void OnRequest(bool vertical, int code, int pos);
    void SyncBar(QScrollBar* native, CSkinScrollBar* bar, bool redraw);

    QPointer<QAbstractScrollArea> m_view;
    int m_cell = 16;
    CSkinScrollBar* m_hbar;
    CSkinScrollBar* m_vbar;
    QWidget* m_clip;
    QImage m_bitmap;
    bool m_updating = false;
    int m_corner = 0;
    Qt::ScrollBarPolicy m_oldPolicies[2];
    QFrame::Shape m_oldShape = QFrame::NoFrame;
    int m_border = 0;
    CTimerSet* m_timers;
};

// The frame of view, made on the first call; later calls return the same frame.
CSkinScrollFrame* AttachSkinScrollBars(QAbstractScrollArea* view, const QImage& bitmap);
CSkinScrollFrame* GetSkinScrollFrame(const QWidget* view);
void ShowSkinScrollBars(QAbstractScrollArea* view, bool show);
// The frame grows by (dx, dy) and moves to (x, y) of its parent.
void MoveSkinScrollBars(QAbstractScrollArea* view, int dx, int dy, int x, int y);
// The frame takes the place in its parent; a side below zero is zero. A panel that follows
// its own size with this keeps the frame's margins after it was squeezed to nothing, where
// growing by the size's changes would not (a width cannot go below zero and come back).
void PlaceSkinScrollBars(QAbstractScrollArea* view, const QRect& place);
void SetSkinScrollBitmap(QAbstractScrollArea* view, const QImage& bitmap);
void DetachSkinScrollBars(QAbstractScrollArea* view);
