#pragma once
// Where a scrolling notice stands: it enters from the right edge of its area five pixels a
// step until its rectangle's left edge reaches the area's left edge, then (drawn from its
// right edge) leaves to the left five pixels a step and enters again. Plain geometry; the window that paints
// it (CMarqueeWnd) measures the text and runs the steps.

#include <QRect>

class CMarqueeText {
public:
    enum Phase { kEntering = 0, kLeaving = 1 };
    static constexpr int kStep = 5;

    // A new text of textWidth pixels starts at the area's right edge with no width.
    void Start(const QRect& area, int textWidth);
    void Stop();
    bool IsRunning() const { return m_running; }
    // One step; false when nothing runs.
    bool Scroll();
    const QRect& TextRect() const { return m_rect; }
    int GetPhase() const { return m_phase; }

private:
    void Restart();

    QRect m_area;
    QRect m_rect;  // left, top, right, bottom as the painter uses them (right exclusive)
    int m_textWidth = 0;
    int m_phase = kEntering;
    bool m_running = false;
};
