#pragma once
// A flat combo box: a one-pixel frame in the owner's colour, a flat drop button that
// lights up in a tint of the highlight colour while the mouse is over the control, and
// Enter kept inside the control (it never presses the dialog's default button).

#include <QComboBox>

#include "common/ui/HoverTracker.h"
#include "platform/WinTypes.h"

class CSkinComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit CSkinComboBox(QWidget* parent = nullptr, bool editable = true);

    void SetBorderColor(COLORREF color);
    COLORREF BorderColor() const { return m_borderColor; }
    int FieldHeight() const { return m_fieldHeight; }
    bool IsHot() const { return m_tracker.IsInside(); }
    bool IsDropped() const { return m_dropped; }
    const CHoverTracker& Tracker() const { return m_tracker; }
    int HoverRepaints() const { return m_hoverRepaints; }
    // The drop button, the right end of the control (SM_CXHTHUMB wide).
    QRect DropButtonRect() const;
    // Where a list-only box shows its current text; a longer text ends in "...".
    QRect TextRect() const;
    // The width at which TextRect holds text whole.
    int WidthToShow(const QString& text) const;
    // Colours of the drop button's face, outline and arrow in the current state.
    void ButtonColors(COLORREF* face, COLORREF* outline, COLORREF* arrow) const;

    void showPopup() override;
    void hidePopup() override;

    static constexpr int kButtonWidth = 17;

signals:
    void enterPressed();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    void HookEdit();

    int m_visibleItems = 20;
    int m_fieldHeight = -1;
    COLORREF m_borderColor = 0;
    CHoverTracker m_tracker;
    bool m_dropped = false;
    int m_hoverRepaints = 0;
};
