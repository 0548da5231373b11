/*
 * Moves the main window's video windows, or its whiteboard or share window, onto the second
 * monitor and lays them out there. The constructor gets the monitors' work areas through an
 * IScreenList, using the Qt singleton when none is given. TakeVideoWindows and TakeWindow first
 * hand back whatever was held through Restore(false), then show this window on monitor 1, reparent
 * the windows and call Arrange. Arrange relies on m_nMode, m_videoWnd and m_pSingle as those calls
 * leave them. Show reports each real change to the shown handler.
 */
#include "client/panels/DlgSecondScreen.h"

#include "client/panels/Qdlgbase.h"
#include "client/panels/QtScreenList.h"

CDlgSecondScreen::CDlgSecondScreen(QWidget* home, const IScreenList* screens)
    : CPanelWindow(kDialogId, home), m_pHome(home)
{
    setWindowFlags(Qt::Window);
    hide();
    SetMonitors(ProbeMonitors(screens ? *screens : CQtScreenList::Instance()));
}

std::vector<QRect> CDlgSecondScreen::ProbeMonitors(const IScreenList& screens)
{
    const std::vector<ScreenArea> list = screens.Screens();
    std::vector<QRect> areas;
    const ScreenArea* previous = nullptr;
    // The table has room for kMaxMonitors; a desktop with more along its top edge stops there.
    for (int x = 0; areas.size() < static_cast<std::size_t>(kMaxMonitors); x += 400) {
        const ScreenArea* at = nullptr;
        for (const ScreenArea& screen : list) {
            if (screen.geometry.contains(x, 0)) {
                at = &screen;
                break;
            }
        }
        // The walk ends at the first x that no screen contains, so screens past a gap in the top
        // edge are not counted.
        if (at == nullptr)
            break;
        if (at != previous)
            areas.push_back(at->workArea);
        previous = at;
    }
    return areas;
}

void CDlgSecondScreen::SetMonitors(std::vector<QRect> workAreas)
{
    // Longer lists are cut to kMaxMonitors, the same limit ProbeMonitors keeps.
    if (workAreas.size() > static_cast<std::size_t>(kMaxMonitors))
        workAreas.resize(kMaxMonitors);
    m_monitors = std::move(workAreas);
}

void CDlgSecondScreen::Show(bool show)
{
    if (show) {
        // With one monitor there is nowhere to show the windows.
        if (m_bShown || m_monitors.size() < 2)
            return;
        // Index 1 is the second monitor met on the walk, and it is the only one used.
        m_shownArea = m_monitors[1];
        setGeometry(m_shownArea);
        showMaximized();
    } else {
        if (!m_bShown)
            return;
        hide();
    }
    m_bShown = show;
    if (m_onShown)
        m_onShown(show);
}

bool CDlgSecondScreen::TakeVideoWindows(Qdlgbase* const* windows, int mode)
{
    // All checks come before anything moves, so a false return leaves every window with its old
    // parent.
    if ((mode != kOneVideo && mode != kVideoGrid) || windows == nullptr || m_monitors.size() < 2)
        return false;
    // Hands back the previous windows without hiding. Show(true) then returns early when already
    // shown, so switching modes does not call the handler again.
    Restore(false);
    Show(true);
    // Reads exactly kWindows entries from the array. Null entries are stored as null and are not
    // reparented.
    for (int i = 0; i < kWindows; ++i) {
        m_videoWnd[i] = windows[i];
        if (windows[i])
            windows[i]->setParent(this);
    }
    m_nMode = mode;
    Arrange();
    return true;
}

bool CDlgSecondScreen::TakeWindow(QWidget* window, int mode)
{
    if (mode < kWhiteboard || mode > kScreenShare || window == nullptr || m_monitors.size() < 2)
        return false;
    Restore(false);
    Show(true);
    m_pSingle = window;
    window->setParent(this);
    m_nMode = mode;
    Arrange();
    return true;
}

void CDlgSecondScreen::Restore(bool hide)
{
    // Only the windows of the current mode go back. QPointer entries whose window was deleted read
    // as null and are skipped.
    if (m_nMode >= kWhiteboard && m_pSingle) {
        m_pSingle->setParent(m_pHome);
    } else if (m_nMode == kOneVideo || m_nMode == kVideoGrid) {
        for (QPointer<Qdlgbase>& window : m_videoWnd)
            if (window)
                window->setParent(m_pHome);
    }
    m_shown.clear();
    m_nMode = kNothing;
    for (QPointer<Qdlgbase>& window : m_videoWnd)
        window = nullptr;
    m_pSingle = nullptr;
    if (hide) {
        Show(false);
        Arrange();
    }
}

void CDlgSecondScreen::Place(QWidget* window, const QRect& rect)
{
    window->setGeometry(rect);
    window->show();
}

void CDlgSecondScreen::Arrange()
{
    if (m_monitors.empty())
        return;
    const QRect k = rect();
    // Windows that are not shown are shrunk to a 1 x 1 rect at the corner rather than hidden.
    const QRect parked(0, 0, 1, 1);
    if (m_nMode == kOneVideo) {
        Qdlgbase* shown = nullptr;
        for (Qdlgbase* window : m_videoWnd) {
            if (window == nullptr)
                continue;
            // The first window whose GetMemberID is nonzero fills the client rect and every other
            // window is parked. If no window holds a member, nothing fills the area.
            if (shown == nullptr && window->GetMemberID() != 0) {
                shown = window;
                Place(window, k);
            } else {
                window->setGeometry(parked);
            }
        }
    } else if (m_nMode == kVideoGrid) {
        m_shown.clear();
        std::vector<Qdlgbase*> others;
        for (Qdlgbase* window : m_videoWnd) {
            if (window == nullptr)
                continue;
            // The first four member windows, in array order, fill m_shown. Every other window,
            // including a fifth member, goes to others.
            if (window->GetMemberID() != 0 && m_shown.size() < 4)
                m_shown.push_back(window);
            else
                others.push_back(window);
        }
        if (m_videoWnd[0])
            m_videoWnd[0]->show();
        if (m_shown.size() == 1) {
            Place(m_shown[0], k);
            for (Qdlgbase* window : others)
                window->setGeometry(parked);
        } else if (m_shown.size() > 1) {
            // With a 1920 x 1080 client rect each cell is 960 x 540. Members fill cells first,
            // others take any cells left, and the rest are parked. With no member at all, neither
            // branch runs and geometries stay as they were.
            const int w = k.width() / 2, h = k.height() / 2;
            const QRect cells[4] = {QRect(0, 0, w, h), QRect(w, 0, w, h), QRect(0, h, w, h), QRect(w, h, w, h)};
            std::size_t cell = 0;
            for (Qdlgbase* window : m_shown)
                Place(window, cells[cell++]);
            for (Qdlgbase* window : others) {
                if (cell < 4)
                    Place(window, cells[cell++]);
                else
                    window->setGeometry(parked);
            }
        }
    } else if (m_nMode >= kWhiteboard && m_pSingle) {
        Place(m_pSingle, k);
    }
    update();
}
