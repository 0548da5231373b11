#pragma once
// The full-screen bar (dialog 444): a 130-pixel strip centred at the top of the screen while
// the full-screen layout is on, with Dock, Minimise, Restore (leave full screen) and Close.
// It shrinks to a 3-pixel line a second after it shows or the pointer leaves it, unless
// docked, and comes back at full height when the pointer touches it. Created hidden by the
// main window; UI thread only.

#include <QPoint>
#include <functional>
#include <memory>

#include "client/panels/PanelWindow.h"

class CSkinButton;
class CTimerSet;
class IScreenList;

// What the bar does to the main window.
class IFullScreenBarHost {
public:
    virtual bool IsMainMinimised() const = 0;
    virtual bool HasManageRight() const = 0;
    // Restore: the window, the full-screen layout and the whiteboard's full screen end and
    // the bar hides.
    virtual void LeaveFullScreenLayout() = 0;
    virtual void MinimiseMain() = 0;
    // As the window's own close (it may ask first).
    virtual void CloseMain() = 0;

protected:
    ~IFullScreenBarHost() = default;
};

class CDlgFullScreenBar : public CPanelWindow {
    Q_OBJECT
public:
    static constexpr int kDialogId = 444;
    static constexpr int kRestoreId = 1219, kMinId = 1218, kDockId = 1108, kCloseId = 1023;
    static constexpr int kWidth = 130, kFullHeight = 23, kLineHeight = 3, kInitialHeight = 20;
    static constexpr int kCollapseTimer = 100, kLeaveTimer = 101, kDelayMs = 1000;

    // parent: the main window, the host unless SetHost names another.
    explicit CDlgFullScreenBar(QWidget* parent = nullptr);
    ~CDlgFullScreenBar() override;

    void SetHost(IFullScreenBarHost* host) { m_host = host; }
    void SetScreens(const IScreenList* screens);
    // Where the pointer is, in screen coordinates (QCursor unless a test gives another).
    void SetCursorSource(std::function<QPoint()> source) { m_cursor = std::move(source); }

    void ShowBar();
    // The buttons' commands (1108, 1218, 1219, 1023).
    void OnCommand(int id);

    bool IsDocked() const { return m_docked; }
    bool IsExpanded() const { return m_expanded; }
    CSkinButton* Button(int id) const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    void OnTimer(int id);
    void PlaceAtTop(int height);
    IFullScreenBarHost* Host();

    CSkinButton* m_restore;
    CSkinButton* m_min;
    CSkinButton* m_dock;
    CSkinButton* m_close;
    bool m_ready = false;
    bool m_docked = false;
    bool m_expanded = false;
    CTimerSet* m_timers;
    const IScreenList* m_screens;
    IFullScreenBarHost* m_host = nullptr;
    class MainHost;
    std::unique_ptr<MainHost> m_mainHost;
    std::function<QPoint()> m_cursor;
};
