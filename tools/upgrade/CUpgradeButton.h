#pragma once
// The upgrade window's bitmap push button: state pictures (normal, down, hover,
// disabled), four text colours, hover tracking and an optional caption drawn centred
// in a band from 4 pixels above to 10 pixels below the middle.

#include <QAbstractButton>
#include <QPixmap>

#include "platform/WinTypes.h"

class CUpgradeButton : public QAbstractButton {
public:
    explicit CUpgradeButton(QWidget* parent = nullptr);

    void SetBitmaps(const QPixmap& normal, const QPixmap& down, const QPixmap& hover, const QPixmap& disabled);
    void SetTextColors(COLORREF normal, COLORREF hover, COLORREF down, COLORREF disabled);
    void SetDrawCaption(bool on) { m_drawCaption = on; }
    void SetBold(bool on) { m_bold = on; }

protected:
    void paintEvent(QPaintEvent*) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;

private:
    QPixmap m_normal, m_down, m_hover, m_disabled;
    QColor m_text[4];
    bool m_hovered = false;
    bool m_drawCaption = false;
    bool m_bold = false;
};
