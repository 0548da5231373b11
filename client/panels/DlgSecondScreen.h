#pragma once
// The output window for a second monitor (dialog 390), created hidden: it takes the video
// windows (one shown, or the first four members in a grid), the whiteboard, the media share
// or the screen share and shows them maximised on monitor 1. The main dialog re-arranges it
// after every layout change, since its layouts move the video windows too. With fewer than
// two monitors it takes nothing, so no window can vanish into a hidden output window.
// UI thread only.

#include <QPointer>
#include <QRect>
#include <functional>
#include <vector>

#include "client/panels/PanelWindow.h"

class IScreenList;
class Qdlgbase;

class CDlgSecondScreen : public CPanelWindow {
    Q_OBJECT
public:
    static constexpr int kDialogId = 390;
    static constexpr int kWindows = 17;
    static constexpr int kMaxMonitors = 10;
    enum Mode { kNothing = 0, kOneVideo = 1, kVideoGrid = 3, kWhiteboard = 4, kMediaShare = 5, kScreenShare = 6 };

    // home: the main window the windows go back to; screens: where the monitors are found
    // (the desktop's unless a test gives others).
    explicit CDlgSecondScreen(QWidget* home, const IScreenList* screens = nullptr);
    // The monitors met walking the top edge of the desktop from (0, 0) in 400-pixel steps,
    // each once, at most kMaxMonitors: their work areas in that order.
    static std::vector<QRect> ProbeMonitors(const IScreenList& screens);

    int GetMode() const { return m_nMode; }
    int MonitorCount() const { return static_cast<int>(m_monitors.size()); }
    // The monitors' work areas, index 1 being the output's; the screens' own at start.
    void SetMonitors(std::vector<QRect> workAreas);
    // Called with true when the window shows itself, false when it hides (the main window's
    // 100 ms output timer follows it).
    void SetShownHandler(std::function<void(bool)> handler) { m_onShown = std::move(handler); }
    bool IsShownOnMonitor() const { return m_bShown; }

    // Modes 1 and 3: all seventeen windows move here. False for other modes and with fewer
    // than two monitors (nothing moves then).
    bool TakeVideoWindows(Qdlgbase* const* windows, int mode);
    // Modes 4..6: the one window moves here. False as TakeVideoWindows.
    bool TakeWindow(QWidget* window, int mode);
    // The work area the window was last put on (monitor 1's).
    const QRect& ShownArea() const { return m_shownArea; }
    // Gives the windows back to the main window; hide also hides this window.
    void Restore(bool hide);
    void Arrange();
    // Where Arrange put the video windows of mode 3 that show a member (at most four).
    const std::vector<Qdlgbase*>& ShownWindows() const { return m_shown; }

private:
    void Show(bool show);
    void Place(QWidget* window, const QRect& rect);

    std::vector<QRect> m_monitors;
    bool m_bShown = false;
    QRect m_shownArea;
    std::vector<Qdlgbase*> m_shown;
    QPointer<Qdlgbase> m_videoWnd[kWindows];
    QPointer<QWidget> m_pSingle;
    int m_nMode = kNothing;
    QPointer<QWidget> m_pHome;
    std::function<void(bool)> m_onShown;
};
