#pragma once
// The screen host (dialog 172): the window the screen play draws the recorded screen
// into. The IScreenPlayTarget calls come from the reader's thread; they copy the picture
// under m_lock and queue a repaint.

#include <QImage>
#include <QWidget>
#include <atomic>
#include <mutex>

#include "outside/screen/IScreenPlayTarget.h"

class CScreenPlayDlg : public QWidget, public IScreenPlayTarget {
    Q_OBJECT
public:
    static constexpr int kDialogId = 172;
    explicit CScreenPlayDlg(QWidget* parent);

    void ClearScreen(COLORREF background) override;
    void PresentScreen(const BYTE* bgrx, int width, int height, int stride) override;
    // Pictures shown so far.
    int PictureCount() const { return m_pictures.load(); }
    QImage Picture();

signals:
    void DoubleClicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    std::atomic<int> m_pictures{0};
    std::mutex m_lock;
    QImage m_picture;           // guarded by m_lock
    COLORREF m_background = 0;  // guarded by m_lock
};
