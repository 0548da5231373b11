/*
 * Drives one remote-control session for screen sharing, plus the presenter's capture frame. Login
 * creates the session. StartSend, StartView, ResumeView and StopView switch it between sending
 * this window's desktop area and drawing another member's screen in m_view, keeping m_viewUser,
 * m_resumeUser and m_controlRight in step. The capture frame cuts a hole in the main window's
 * mask, shows the outline and runs two timers. BorderStep copies the window's screen place into
 * m_sendRect and pauses sending while it moves. PlaceStep moves a tracked or full-screen
 * foreground program onto m_sendRect.
 */
#include "client/panels/DlgScreenShare.h"

#include <QGuiApplication>
#include <QRegion>
#include <QResizeEvent>
#include <QScreen>

#include "client/panels/CaptureOutline.h"
#include "client/panels/ScreenView.h"
#include "client/panels/X11DesktopWindows.h"
#include "common/TraceLog.h"
#include "outside/screen/IRemoteControl.h"
#include "outside/screen/QV_Screen.h"

namespace {

// Passed to the session's ShowView when the window is shown.
constexpr int kShowCommand = 5;
// The main window's region while the hole is cut: far beyond the screen on every side.
constexpr int kRegionMargin = 10, kRegionExtra = 100;
// Window titles are cut to this many characters before the name check in ShouldPull.
constexpr int kTitleLength = 259;

// Accepts a rectangle that is non-empty and reaches into positive coordinates on both axes. One at
// x -300 with width 200 ends at -100 and is refused.
bool UsableArea(const QRect& r)
{
    return !r.isEmpty() && r.x() + r.width() > 0 && r.y() + r.height() > 0;
}

}  // namespace

CDlgScreenShare::CDlgScreenShare(QWidget* parent) : CPanelWindow(kDialogId, parent), m_view(new CScreenView(this))
{
    m_view->setGeometry(rect());
    m_placeTimer.setInterval(kPlaceMs);
    m_borderTimer.setInterval(kBorderMs);
    connect(&m_placeTimer, &QTimer::timeout, this, [this] { PlaceStep(); });
    connect(&m_borderTimer, &QTimer::timeout, this, [this] { BorderStep(); });
    // The parent's top-level window becomes the main window whose mask is cut.
    SetMainWindow(parent ? parent->window() : nullptr);
    // Only on X11 are other programs' windows reachable; elsewhere (offscreen, Wayland)
    // nothing is pulled in.
    if (QGuiApplication::platformName() == QLatin1String("xcb"))
        m_desktop = CX11DesktopWindows::Open();
}

CDlgScreenShare::~CDlgScreenShare()
{
    // Tracking stops first, so the main window's mask is cleared while the outline still exists;
    // the session is logged out last.
    StopTracking();
    delete m_outline;
    Logout();
}

// Produces a RECT with exclusive right and bottom: QRect(10, 20, 100, 50) gives right 110 and
// bottom 70.
RECT CDlgScreenShare::ToRect(const QRect& r)
{
    RECT out;
    out.left = r.left();
    out.top = r.top();
    out.right = r.left() + r.width();
    out.bottom = r.top() + r.height();
    return out;
}

QRect CDlgScreenShare::ScreenRect() const
{
    return QRect(mapToGlobal(QPoint(0, 0)), size());
}

// Until BorderStep records a place, the window's current screen rectangle is used.
QRect CDlgScreenShare::SendRect() const
{
    return m_sendRect.isEmpty() ? ScreenRect() : m_sendRect;
}

BOOL CDlgScreenShare::Login(const char* address, WORD port, WORD userId, DWORD password, IRemoteControlNotify* notify)
{
    // Any earlier session is torn down first, so at most one exists at a time.
    Logout();
    m_control = QV_CreateRemoteControl();
    if (m_control == nullptr) {
        WriteTrace("CDlgScreenShare::Login no screen-sharing session\n");
        return FALSE;
    }
    // The session stays allocated even when its Login fails, and HasSession then still reports
    // one.
    return m_control->Login(address, port, userId, password, notify);
}

void CDlgScreenShare::Logout()
{
    if (m_control == nullptr)
        return;
    // Detaches the view's input from the session before the session is destroyed.
    m_view->SetInputTarget(nullptr);
    m_control->StopSend();
    m_control->StopView(TRUE);
    m_control->Logout();
    QV_DestroyRemoteControl(m_control);
    m_control = nullptr;
    m_viewUser = 0;
    m_resumeUser = 0;
}

BOOL CDlgScreenShare::StartSend()
{
    if (m_control == nullptr)
        return FALSE;
    // Sending and viewing exclude each other here: both stop, and the resume target is cleared.
    m_control->StopSend();
    m_control->StopView(TRUE);
    m_viewUser = 0;
    m_resumeUser = 0;
    // The place as it is now: the window may have moved since the last look.
    BorderStep();
    if (!m_control->StartSend(ToRect(SendRect()), FALSE))
        return FALSE;
    // A new start sends at once; a frame still moving holds it until it stands still.
    if (m_movePaused)
        m_control->PauseSend(TRUE);
    return TRUE;
}

void CDlgScreenShare::StopSend()
{
    if (m_control)
        m_control->StopSend();
}

BOOL CDlgScreenShare::StartView(WORD userId, DWORD password)
{
    m_viewUser = 0;
    if (m_control == nullptr)
        return FALSE;
    m_control->StopSend();
    m_control->StopView(TRUE);
    const BOOL ok = m_control->StartView(userId, password, m_view->Handle(), CScreenView::kBackground, FALSE);
    if (ok)
        m_viewUser = userId;
    // m_resumeUser follows m_viewUser even on failure, so a failed start leaves 0 for ResumeView.
    m_resumeUser = m_viewUser;
    // A stored control right is applied to each new view.
    if (ok && m_controlRight != 0) {
        m_control->EnableControl(m_controlRight);
        m_view->SetInputTarget(m_control);
    }
    return ok;
}

void CDlgScreenShare::StopView(BOOL clear)
{
    // m_resumeUser is kept, so ResumeView can take the same user up again.
    m_viewUser = 0;
    m_view->SetInputTarget(nullptr);
    if (m_control)
        m_control->StopView(clear);
}

BOOL CDlgScreenShare::ResumeView()
{
    if (m_control == nullptr || !m_control->ResumeView())
        return FALSE;
    m_viewUser = m_resumeUser;
    if (m_controlRight != 0) {
        m_control->EnableControl(m_controlRight);
        m_view->SetInputTarget(m_control);
    }
    return TRUE;
}

void CDlgScreenShare::SetControlRight(BYTE grant)
{
    m_controlRight = grant;
    if (m_control == nullptr)
        return;
    m_control->EnableControl(grant);
    // The granted viewer steers with the mouse and the keys, as in remote assistance.
    m_view->SetInputTarget(grant != 0 ? m_control : nullptr);
}

void CDlgScreenShare::ShowWindow(int command)
{
    // Any nonzero command shows the window, and the session's view is told kShowCommand or 0 to
    // match.
    setVisible(command != 0);
    if (m_control)
        m_control->ShowView(command != 0 ? kShowCommand : 0);
}

// ---------------------------------------------------------------- the capture frame

void CDlgScreenShare::SetMainWindow(QWidget* mainWindow)
{
    // Setting the same window again leaves the outline and tracking untouched. A different one
    // ends tracking on the old window and gets a fresh outline.
    if (m_mainWindow == mainWindow)
        return;
    StopTracking();
    delete m_outline;
    m_mainWindow = mainWindow;
    if (mainWindow)
        m_outline = new CCaptureOutline(mainWindow);
}

void CDlgScreenShare::SetDesktopWindows(std::unique_ptr<IDesktopWindows> desktop)
{
    m_desktop = std::move(desktop);
    // A new desktop source forgets the pulled window, whose id belonged to the old source.
    m_tracked = 0;
}

void CDlgScreenShare::SetCaptureRect(const RECT* area)
{
    if (area != nullptr) {
        // RECT to QRect: left 10 and right 110 give width 100. An area that is ignored also leaves
        // m_placeAgain unset.
        const QRect r(area->left, area->top, area->right - area->left, area->bottom - area->top);
        if (area->right <= 0 || area->bottom <= 0 || r.isEmpty())
            return;
        // A Qt window's region is in its client coordinates already: the hole needs no
        // shift by the frame.
        m_hole = r;
    }
    // Asks the next PlaceStep to move the tracked program again, with or without a new hole.
    m_placeAgain = true;
}

void CDlgScreenShare::ShowCaptureFrame(BOOL show)
{
    if (show) {
        // Cut again where the frame now is (the old hole goes with the new region).
        m_borderTimer.stop();
        m_placeTimer.stop();
        CutHole();
        m_placeTimer.start();
        m_borderTimer.start();
        m_tracking = true;
        // m_tracking is already set, so a place that changed since the last look pauses sending at
        // once. m_sendRect is updated without waiting the 50 ms.
        BorderStep();
        // A frame that has just moved resumes once it stands still (the border step).
        if (m_control && !m_movePaused)
            m_control->PauseSend(FALSE);
        return;
    }
    StopTracking();
    if (m_control)
        m_control->PauseSend(TRUE);
}

void CDlgScreenShare::HideFrame(BOOL hide)
{
    if (hide) {
        // A region that lies outside the window: present, but nothing of it shows.
        setMask(QRegion(-1, -1, 1, 1));
        return;
    }
    clearMask();
    StopTracking();
}

void CDlgScreenShare::StopTracking()
{
    m_borderTimer.stop();
    m_placeTimer.stop();
    // The move pause is dropped even when not tracking; the main window's mask is restored only
    // when tracking was on.
    m_movePaused = false;
    if (!m_tracking)
        return;
    RestoreMainRegion();
    m_tracking = false;
}

void CDlgScreenShare::CutHole()
{
    if (m_mainWindow == nullptr || m_hole.isEmpty())
        return;
    QSize screen(0, 0);
    if (QScreen* s = m_mainWindow->screen())
        screen = s->virtualSize();
    // The mask spans the whole virtual screen plus margins. On a 1920x1080 screen it starts at
    // (-10, -10) and is 2030x1190, so only the hole is missing.
    const QRegion all(-kRegionMargin, -kRegionMargin, screen.width() + kRegionExtra + kRegionMargin,
                      screen.height() + kRegionExtra + kRegionMargin);
    m_mainWindow->setMask(all.subtracted(QRegion(m_hole)));
    if (m_outline) {
        m_outline->Follow(m_hole);
        m_outline->show();
    }
}

void CDlgScreenShare::RestoreMainRegion()
{
    if (m_outline)
        m_outline->hide();
    if (m_mainWindow)
        m_mainWindow->clearMask();
}

void CDlgScreenShare::BorderStep()
{
    if (m_mainWindow == nullptr)
        return;
    // The window's place in global coordinates; an empty one, or one entirely above or left of the
    // origin, does nothing.
    const QRect now = ScreenRect();
    if (!UsableArea(now))
        return;
    if (now != m_lastSeen) {
        // A frame that was already sending moved: hold the pictures until it stands still.
        const bool moved = m_tracking && !m_lastSeen.isEmpty();
        m_lastSeen = now;
        m_sendRect = now;
        if (m_control) {
            if (moved && !m_movePaused) {
                m_control->PauseSend(TRUE);
                m_movePaused = true;
            }
            // The session gets each new rectangle, whether paused or not.
            m_control->SetSendRect(ToRect(now));
        }
    } else if (m_movePaused) {
        m_movePaused = false;
        if (m_control && m_tracking)
            m_control->PauseSend(FALSE);
    }
    // The outline is moved only when it no longer matches the hole.
    if (m_tracking && m_outline && m_outline->Area() != m_hole)
        m_outline->Follow(m_hole);
}

bool CDlgScreenShare::ShouldPull(DesktopWindowId window)
{
    DesktopWindowInfo info;
    // Refuses window 0, the main window itself, untitled, hidden, minimised and desktop windows,
    // and any window that is neither maximised nor the screen's size.
    if (window == 0 || m_mainWindow == nullptr || !m_desktop->Describe(window, info))
        return false;
    if (info.title.empty() || window == static_cast<DesktopWindowId>(m_mainWindow->winId()))
        return false;
    if (!info.visible || info.minimised || info.desktop)
        return false;
    if (!info.maximised && info.rect.size() != m_desktop->ScreenSize())
        return false;
    const QString title = QString::fromUtf8(info.title.c_str()).left(kTitleLength);
    // The title check ignores case.
    return title.compare(QLatin1String("program manager"), Qt::CaseInsensitive) != 0;
}

void CDlgScreenShare::Pull(DesktopWindowId window)
{
    // Moves the program onto the sent area, remembers it for later steps and consumes the re-place
    // request.
    m_desktop->Place(window, m_sendRect);
    m_tracked = window;
    m_placeAgain = false;
}

void CDlgScreenShare::PlaceStep()
{
    if (m_desktop == nullptr || !UsableArea(m_sendRect))
        return;
    // A tracked program is placed again only on request. One that no longer exists is forgotten,
    // and one already on m_sendRect or off-screen is left alone.
    if (m_tracked != 0 && m_placeAgain) {
        DesktopWindowInfo info;
        if (!m_desktop->Describe(m_tracked, info))
            m_tracked = 0;
        else if (info.rect != m_sendRect && UsableArea(info.rect))
            Pull(m_tracked);
    }
    // A fitting foreground program is then pulled in on every step, every 100 ms, and becomes the
    // tracked one.
    const DesktopWindowId foreground = m_desktop->Foreground();
    if (ShouldPull(foreground))
        Pull(foreground);
}

void CDlgScreenShare::PlaceChanged()
{
    // Keeps the view filling the whole window.
    m_view->setGeometry(rect());
    if (m_control && m_mainWindow && !m_mainWindow->isMinimized())
        m_control->SetViewRect(m_view->Handle(), RECT{0, 0, 400, 300});
    // A moved or resized window asks the tracked program to follow, and BorderStep records the new
    // place at once.
    m_placeAgain = true;
    BorderStep();
}

void CDlgScreenShare::moveEvent(QMoveEvent* event)
{
    CPanelWindow::moveEvent(event);
    PlaceChanged();
}

void CDlgScreenShare::resizeEvent(QResizeEvent* event)
{
    CPanelWindow::resizeEvent(event);
    PlaceChanged();
}

void CDlgScreenShare::AllowInput(WORD viewer, BYTE grant)
{
    // Without a session the grant is dropped.
    if (m_control != nullptr)
        m_control->AllowInput(viewer, grant != 0 ? TRUE : FALSE);
}

bool CDlgScreenShare::IsInputAllowed(WORD viewer) const
{
    return m_control != nullptr && m_control->IsInputAllowed(viewer) != FALSE;
}
