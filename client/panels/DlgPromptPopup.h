#pragma once
// The prompt pop-up (dialog 273): slides out from the main window's left edge near its
// bottom (widths 0, 60, 120, 180, 205 every 3 ms), holds a notice for three seconds and
// slides back (145, 85, 25, 0). A new text while it holds makes it slide back and out
// again with that text; a new text while it slides back waits for the next slide out.
// Made and ended by CPromptPopupHolder. UI thread only.

#include <QImage>
#include <string>

#include "client/panels/PanelWindow.h"

class CPromptPopupHolder;
class CTimerSet;
class CTransparentStatic;

class CDlgPromptPopup : public CPanelWindow {
    Q_OBJECT
public:
    static constexpr int kDialogId = 273;
    enum Phase { kGrowing = 0, kHolding = 1, kShrinking = 2, kClosed = 3 };
    static constexpr int kGrowTimer = 100, kShrinkTimer = 101, kHoldTimer = 102;
    static constexpr int kStepMs = 3, kHoldMs = 3000, kStep = 60, kFullWidth = 205, kHeight = 70;

    // owner: the main window it slides out of.
    CDlgPromptPopup(const std::string& text, CPromptPopupHolder* holder, QWidget* owner);
    ~CDlgPromptPopup() override;

    // Replaces the text at once; see the header's comment for what it does to the slide.
    void SetText(const std::string& text);
    // Starts sliding out from (left, top).
    void Start(int left, int top);
    // Stops the slide, hides and deletes itself once control is back in the event loop.
    void Destroy();

    const std::string& Text() const { return m_text; }
    int GetPhase() const { return m_phase; }
    bool IsPending() const { return m_pending; }
    // The width the slide has reached (the window itself is never narrower than one pixel).
    int SlideWidth() const { return m_width; }
    CTransparentStatic* TextControl() const { return m_label; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void OnTimer(int id);
    void SetSlideWidth(int width);

    CTransparentStatic* m_label;
    std::string m_text;
    int m_phase = kClosed;
    bool m_pending = false;
    QImage m_background;
    CPromptPopupHolder* m_holder;
    CTimerSet* m_timers;
    int m_width = 0;
};
