#pragma once
// A flat edit field: a one-pixel frame in the owner's colour (the system shadow colour
// when 0) with the body colour inside it, instead of the sunken frame.

#include <QLineEdit>

#include "platform/WinTypes.h"

class CSkinEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit CSkinEdit(QWidget* parent = nullptr);

    void SetBorderColor(COLORREF color);
    // The colour the outer frame is drawn in.
    COLORREF FrameColor() const;
    bool IsHover() const { return m_hover; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    bool m_hover = false;
    COLORREF m_borderColor = 0;
};
