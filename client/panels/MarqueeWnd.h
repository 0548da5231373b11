#pragma once
// The scrolling notice of the information bar (control 1163): white text moving right to
// left, five pixels every 100 ms, again and again until it is replaced or cleared.
// UI thread only.

#include <QWidget>
#include <string>

#include "client/panels/MarqueeText.h"

class CTimerSet;

class CMarqueeWnd : public QWidget {
    Q_OBJECT
public:
    static constexpr int kScrollTimer = 100, kScrollMs = 100;
    explicit CMarqueeWnd(QWidget* parent);

    // A non-empty text starts scrolling from the right edge; empty stops and clears.
    void SetText(const std::string& text);
    const QString& Text() const { return m_text; }
    const CMarqueeText& Scroller() const { return m_scroll; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void OnTimer(int id);

    QString m_text;
    CMarqueeText m_scroll;
    CTimerSet* m_timers;
};
