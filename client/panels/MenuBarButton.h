#pragma once
// One item of the skinned menu bar: a text button drawn from the bar's pictures, that tells
// the bar when the mouse comes over it, leaves it, and clicks it.

#include <QAbstractButton>
#include <QImage>

class CMenuBar;

class CMenuBarButton : public QAbstractButton {
    Q_OBJECT
public:
    // The bar's pictures, kept by the bar and shared by its items.
    struct Pictures {
        const QImage* normal = nullptr;  // 217
        const QImage* hot = nullptr;     // 220
        const QImage* first = nullptr;   // 218
        const QImage* id1004 = nullptr;  // 219
    };

    CMenuBarButton(CMenuBar* bar, int id, const Pictures& pictures);

    int Id() const { return m_id; }
    bool IsHover() const { return m_hover; }
    // The skin id of the picture the item is drawn with now.
    int BackgroundId() const;
    int PaintCount() const { return m_paintCount; }
    // What the caption needs: its width, and its height below the 6-px top margin.
    QSize sizeHint() const override;

    // The mouse is over the item (every move): the menu-open state ends; the first move
    // makes the item hot.
    void OnCursorOver();
    void OnMouseLeave();

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    CMenuBar* m_bar;
    int m_id;
    Pictures m_pics;
    bool m_hover = false;
    int m_paintCount = 0;
};
