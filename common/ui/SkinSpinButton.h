#pragma once
// A flat up-down control: grey faces with black triangles, the arrow that cannot move
// further greyed, the pressed half shown sunken for one paint after each step. Spin
// buttons register their edit buddies in one process-wide table, so typing into a buddy
// updates the greyed state as a click would.

#include <QMetaObject>
#include <QPointer>
#include <QRect>
#include <QWidget>

#include "platform/WinTypes.h"

enum : UINT { UDS_WRAP = 0x1, UDS_SETBUDDYINT = 0x2, UDS_ALIGNRIGHT = 0x4, UDS_ALIGNLEFT = 0x8, UDS_HORZ = 0x40 };

class CSkinSpinButton : public QWidget {
    Q_OBJECT
public:
    enum { LimitNone = 0, LimitMax = 1, LimitMin = 2, LimitBoth = 3 };

    explicit CSkinSpinButton(QWidget* parent = nullptr, UINT style = UDS_ALIGNRIGHT | UDS_SETBUDDYINT);
    ~CSkinSpinButton() override;

    void SetBuddy(QWidget* buddy);
    QWidget* Buddy() const { return m_buddy; }
    // lower and upper as given; upper below lower makes a descending control.
    void SetRange32(int lower, int upper);
    void SetPos(int pos);
    int GetPos() const { return m_pos; }
    virtual void Init();

    // UDN_DELTAPOS: 1 when the change is refused, else 0.
    int OnDeltaPos(int pos, int delta);

    int LimitState() const { return m_limit; }
    bool IsDescending() const { return m_descending; }
    bool PressedPending() const { return m_pressedPending; }
    bool IsRegistered() const { return m_registered; }
    bool IsCustomLook() const { return m_customLook; }
    int Minimum() const { return m_min; }
    int Maximum() const { return m_max; }
    // Which half is drawn greyed: 0 none, 1 upper/right, 2 lower/left, 3 both.
    int DisabledHalves() const;
    QRect HalfRect(int half) const;  // 0 upper/left, 1 lower/right

    // The buddy table's message hook exists while any buddy is registered.
    static bool HookInstalled();
    static CSkinSpinButton* BuddyOwner(const QWidget* buddy);

signals:
    void positionChanged(int pos);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void Unregister();
    void PaintHalf(QPainter& g, int half, bool disabled, bool pressed);

    QPointer<QWidget> m_buddy;
    bool m_customLook = true;
    bool m_registered = false;
    bool m_descending = true;
    bool m_pressedPending = false;
    bool m_vertical = true;
    QRect m_pressedRect;
    QPoint m_lastMouse;
    int m_pos = 0;
    int m_lower = 0, m_upper = 100;
    int m_min = 0, m_max = 100;
    int m_alignment = 0;
    int m_limit = 0;
    UINT m_style;
};
