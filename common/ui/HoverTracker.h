#pragma once
// Hover state of a control made of several windows (a combo box and its edit field):
// inside from the first move until the window last moved over is left.

#include <functional>

class QWidget;

class CHoverTracker {
public:
    enum : unsigned char { OptRepaint = 1, OptRecalcFrame = 2 };

    // apply runs on every enter and leave (default: repaint the served window).
    void Bind(QWidget* served, unsigned char options, std::function<void()> apply = {});
    void OnMouseMove(QWidget* window = nullptr);
    void OnMouseLeave(QWidget* window = nullptr);
    bool IsInside() const { return m_inside; }
    QWidget* Tracked() const { return m_tracked; }

private:
    void Apply();

    QWidget* m_served = nullptr;
    unsigned char m_options = 0;
    QWidget* m_tracked = nullptr;
    bool m_inside = false;
    std::function<void()> m_apply;
};
