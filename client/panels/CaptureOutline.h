#pragma once
// The presenter's capture outline: a red line two pixels wide drawn on the main window
// just outside the capture area (the hole cut into the main window). A child of the main
// window that takes no mouse input and paints nothing but the line.

#include <QWidget>

class CCaptureOutline : public QWidget {
    Q_OBJECT
public:
    static constexpr int kPenWidth = 2;
    explicit CCaptureOutline(QWidget* mainWindow);
    // area: the capture area in the main window's client coordinates.
    void Follow(const QRect& area);
    QRect Area() const { return m_area; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QRect m_area;
};
