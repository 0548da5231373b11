#pragma once
// A dialog's place across its shows: the first show centres it on the window it belongs
// to (or the screen) unless it was moved before; a later show puts it back where it was
// when it was hidden.

#include <QPoint>

class QWidget;

class CDialogPlace {
public:
    void OnShow(QWidget* dialog);
    void OnHide(const QWidget* dialog);

private:
    bool m_placed = false;
    QPoint m_lastPos;
};
