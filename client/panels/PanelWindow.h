#pragma once
// Common base of the main window's panels: a child window with its dialog id, painted in
// the skin's background colour with a thin frame, that swallows Enter and Escape.

#include <QWidget>

#include "platform/WinTypes.h"

class CPanelWindow : public QWidget {
    Q_OBJECT
public:
    CPanelWindow(int dialogId, QWidget* parent);
    int DialogId() const { return m_dialogId; }
    virtual void UpdateLanguage() {}
    virtual void UpdateSkin() { update(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    int m_dialogId;
};
