#pragma once
// The recordings list: a sorted list box that shows the full name of the item under the
// cursor in a hover tip (skin pictures 134, 135, 136).

#include <QListWidget>

#include "common/ui/PopupComposite.h"

class CHoverTipListBox : public QListWidget {
    Q_OBJECT
public:
    explicit CHoverTipListBox(QWidget* parent);
    CPopupComposite& Tip() { return m_tip; }

protected:
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    CPopupComposite m_tip;
};
