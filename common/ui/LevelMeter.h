#pragma once
// The skinned audio level meter: skin picture 308 as background and, from the left edge
// up to the position, a 5-pixel strip of picture 309.

#include <QWidget>

#include "platform/WinTypes.h"

class CLevelMeter : public QWidget {
    Q_OBJECT
public:
    explicit CLevelMeter(QWidget* parent = nullptr);

    void SetRange(int minimum, int maximum);
    void SetPos(int pos);
    int GetPos() const { return m_pos; }
    int Minimum() const { return m_min; }
    int Maximum() const { return m_max; }
    // (pos - min) x width / (max - min), truncated; 0 for an empty range.
    int LitWidth() const;

    COLORREF BaseColor() const { return m_colors[0]; }
    // 0 base, 1..3 lighter, 4..5 darker, 6 dark shadow, 7 mid tone, 8 shadow.
    COLORREF DerivedColor(int i) const { return m_colors[i]; }
    static COLORREF Lighter(COLORREF c);
    static COLORREF Darker(COLORREF c);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_min = 0;
    int m_max = 100;
    int m_pos = 0;
    COLORREF m_colors[9];
};
