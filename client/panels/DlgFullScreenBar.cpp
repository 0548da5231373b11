/*
 * Keeps the full-screen bar at the top centre of the first screen and switches it between full
 * height and a 3-pixel line. ShowBar, and a pointer move while the bar is collapsed, expand it and
 * arm one of two 1-second timers. OnTimer collapses the bar when the collapse timer fires, or when
 * the leave timer fires with the pointer outside and the bar not docked. Docking expands the bar
 * and cancels the collapse timer. Every button command goes through Host(), which is the host
 * given by SetHost or, without one, a fallback that drives the parent window.
 */
#include "client/panels/DlgFullScreenBar.h"

#include <QCursor>
#include <QPainter>
#include <QPointer>

#include "client/panels/QtScreenList.h"
#include "common/LangText.h"
#include "common/ui/LocalizeDialog.h"
#include "common/ui/SkinButton.h"
#include "common/ui/TimerSet.h"

// The parent window until the main window hands in its own host: it minimises and closes
// the window and has no right to leave the layout.
class CDlgFullScreenBar::MainHost final : public IFullScreenBarHost {
public:
    explicit MainHost(QWidget* main) : m_main(main) {}
    bool IsMainMinimised() const override { return m_main && m_main->isMinimized(); }
    bool HasManageRight() const override { return false; }
    void LeaveFullScreenLayout() override {}
    void MinimiseMain() override
    {
        if (m_main)
            m_main->showMinimized();
    }
    void CloseMain() override
    {
        if (m_main)
            m_main->close();
    }

private:
    // Becomes null if the parent window is destroyed, so each call then does nothing and
    // IsMainMinimised answers false.
    QPointer<QWidget> m_main;
};

CDlgFullScreenBar::CDlgFullScreenBar(QWidget* parent)
    : CPanelWindow(kDialogId, parent), m_screens(&CQtScreenList::Instance())
{
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    // Showing or expanding the bar does not take focus from the window under it.
    setAttribute(Qt::WA_ShowWithoutActivating);
    // Move events arrive without a mouse button held, which mouseMoveEvent needs in order to
    // notice the pointer on the collapsed line.
    setMouseTracking(true);
    m_mainHost = std::make_unique<MainHost>(parent);
    m_timers = new CTimerSet([this](int id) { OnTimer(id); }, this);
    auto make = [this](int id) {
        auto* button = new CSkinButton(false, this);
        SetCtrlId(button, id);
        button->setMouseTracking(true);
        connect(button, &QAbstractButton::clicked, this, [this, id] { OnCommand(id); });
        return button;
    };
    m_restore = make(kRestoreId);
    m_min = make(kMinId);
    m_dock = make(kDockId);
    m_close = make(kCloseId);
    LocalizeDialog(this, kDialogId);
    for (CSkinButton* button : {m_restore, m_min, m_dock, m_close})
        button->setText(QString());  // the pictures say it
    m_dock->SetBitmaps(468, 468, 468, 0, 467, 467, 467);
    m_dock->SetCheck(false);
    const std::string tip = LoadLangString("IDS_RESTORE");
    m_dock->SetTipText(tip.c_str(), tip.c_str());
    m_dock->setToolTip(QString::fromStdString(tip));
    m_close->SetBitmaps(469, 469, 469, 0);
    m_restore->SetBitmaps(471, 471, 471, 0);
    m_min->SetBitmaps(470, 470, 470, 0);
    m_ready = true;
    PlaceAtTop(kInitialHeight);
    hide();
}

CDlgFullScreenBar::~CDlgFullScreenBar() = default;

void CDlgFullScreenBar::SetScreens(const IScreenList* screens)
{
    // Null brings back the system's screens.
    m_screens = screens ? screens : &CQtScreenList::Instance();
}

IFullScreenBarHost* CDlgFullScreenBar::Host()
{
    return m_host ? m_host : m_mainHost.get();
}

CSkinButton* CDlgFullScreenBar::Button(int id) const
{
    switch (id) {
    case kRestoreId: return m_restore;
    case kMinId: return m_min;
    case kDockId: return m_dock;
    case kCloseId: return m_close;
    default: return nullptr;
    }
}

void CDlgFullScreenBar::PlaceAtTop(int height)
{
    const std::vector<ScreenArea> screens = m_screens->Screens();
    const QRect screen = screens.empty() ? QRect() : screens.front().geometry;
    // Centred horizontally on the first screen: for a screen at x 0 and 1920 wide, x is (1920 -
    // 130) / 2 = 895. With no screens the rect is empty and x is -65.
    setGeometry(screen.x() + (screen.width() - kWidth) / 2, screen.y(), kWidth, height);
}

void CDlgFullScreenBar::ShowBar()
{
    // When the main window is minimised the bar stays hidden, but it still takes full height and
    // arms the collapse timer.
    if (Host()->IsMainMinimised()) {
        hide();
    } else {
        show();
        raise();
    }
    PlaceAtTop(kFullHeight);
    m_expanded = true;
    m_docked = false;
    m_dock->SetCheck(false);
    m_timers->Set(kCollapseTimer, kDelayMs);
    // The fallback host has no manage right, so Restore stays disabled until a host that grants it
    // is set.
    m_restore->setEnabled(Host()->HasManageRight());
}

void CDlgFullScreenBar::OnCommand(int id)
{
    switch (id) {
    case kDockId:
        m_docked = !m_docked;
        m_dock->SetCheck(m_docked);
        if (!m_docked) {
            m_timers->Set(kCollapseTimer, kDelayMs);
        } else {
            PlaceAtTop(kFullHeight);
            m_expanded = true;
            m_timers->Kill(kCollapseTimer);
        }
        break;
    case kRestoreId:
        Host()->LeaveFullScreenLayout();
        hide();
        break;
    case kMinId:
        Host()->MinimiseMain();
        hide();
        break;
    // Close does not hide the bar, since the host may ask first.
    case kCloseId: Host()->CloseMain(); break;
    default: break;
    }
}

void CDlgFullScreenBar::OnTimer(int id)
{
    if (id == kCollapseTimer) {
        m_timers->Kill(kCollapseTimer);
        PlaceAtTop(kLineHeight);
        m_expanded = false;
    } else if (id == kLeaveTimer) {
        const QPoint at = m_cursor ? m_cursor() : QCursor::pos();
        // While the pointer is over the bar or the bar is docked, the leave timer is not killed,
        // so it stays set.
        if (!m_docked && !frameGeometry().contains(at)) {
            PlaceAtTop(kLineHeight);
            m_expanded = false;
            m_timers->Kill(kLeaveTimer);
        }
    }
}

void CDlgFullScreenBar::mouseMoveEvent(QMouseEvent* event)
{
    // Only a collapsed, undocked bar reacts; show() covers a bar that ShowBar left hidden.
    if (!m_docked && !m_expanded) {
        show();
        PlaceAtTop(kFullHeight);
        m_expanded = true;
        m_timers->Set(kLeaveTimer, kDelayMs);
    }
    CPanelWindow::mouseMoveEvent(event);
}

void CDlgFullScreenBar::resizeEvent(QResizeEvent*)
{
    // Ignores resizes that come before the four buttons exist.
    if (!m_ready)
        return;
    // At full height the buttons sit in a row of 18-pixel squares; on the 3-pixel line they get
    // zero size.
    if (height() >= 10) {
        m_dock->setGeometry(5, 2, 18, 18);
        m_min->setGeometry(69, 2, 18, 18);
        m_restore->setGeometry(87, 2, 18, 18);
        m_close->setGeometry(105, 2, 18, 18);
    } else {
        m_dock->setGeometry(5, 0, 0, 0);
        m_min->setGeometry(189, 0, 0, 0);
        m_restore->setGeometry(207, 0, 0, 0);
        m_close->setGeometry(225, 0, 0, 0);
    }
}

void CDlgFullScreenBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor(255, 251, 240));
}
